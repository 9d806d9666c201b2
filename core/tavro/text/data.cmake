# Data files of the program folder that the core library's texts and
# settings need: "Languages/English.txt" with every numbered text, and a
# default "Settings.ini" that names English as the language.
#
# include() this file once, after TROVEX_BIN_DIR is set. English.txt follows
# the source (it is the built-in table); Settings.ini is copied only when the
# program folder has none, so settings changed while the program runs stay.
set(TAVRO_DATA_LANGUAGE ${CMAKE_CURRENT_LIST_DIR}/data/Languages/English.txt)
set(TAVRO_DATA_SETTINGS ${CMAKE_CURRENT_LIST_DIR}/../settings/data/Settings.ini)
add_custom_target(tavro_data ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TROVEX_BIN_DIR}/Languages
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TAVRO_DATA_LANGUAGE}
          ${TROVEX_BIN_DIR}/Languages/English.txt
  COMMAND ${CMAKE_COMMAND} -DSRC=${TAVRO_DATA_SETTINGS} -DDST=${TROVEX_BIN_DIR}/Settings.ini
          -P ${CMAKE_CURRENT_LIST_DIR}/data/copy_if_missing.cmake
  COMMENT "Program folder: Languages/English.txt, Settings.ini"
  VERBATIM)
