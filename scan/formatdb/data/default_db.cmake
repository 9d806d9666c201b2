# The default format database in the program folder, made at build time from
# the readable list beside this file by a small tool linked with the scan
# libraries (the same writer as the format editor).
#
# The files are rewritten only when the list or the tool changes; a database
# edited afterwards in the program folder is newer than both and stays as it
# is until then.

add_executable(make_format_db
  ${CMAKE_CURRENT_LIST_DIR}/../tool/make_format_db.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tool/format_list.cpp)
# The list reader takes the finder's field room from the engines.
target_link_libraries(make_format_db PRIVATE scan_engines)
# A build tool, not one of the shipped programs.
set_target_properties(make_format_db PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(TROVEX_DEFAULT_FORMATS ${CMAKE_CURRENT_LIST_DIR}/default_formats.txt)
add_custom_command(
  OUTPUT ${TROVEX_BIN_DIR}/vzfmt.dat ${TROVEX_BIN_DIR}/vzstr.dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TROVEX_BIN_DIR}
  COMMAND make_format_db ${TROVEX_DEFAULT_FORMATS} ${TROVEX_BIN_DIR}
  DEPENDS make_format_db ${TROVEX_DEFAULT_FORMATS}
  COMMENT "Writing the default format database"
  VERBATIM)
add_custom_target(default_format_db ALL
  DEPENDS ${TROVEX_BIN_DIR}/vzfmt.dat ${TROVEX_BIN_DIR}/vzstr.dat)
