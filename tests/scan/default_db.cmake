trovex_add_test(NAME scan_default_db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dd_default_db_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dd_crafted_headers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dd_format_list_test.cpp
          ${CMAKE_SOURCE_DIR}/scan/formatdb/tool/format_list.cpp
  LIBS scan)
# The test reads the database that the build places in the program folder.
add_dependencies(scan_default_db default_format_db)

