trovex_add_test(NAME scan_default_db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_db_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/default_db_crafted_headers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/default_db_format_list_test.cpp
          ${CMAKE_SOURCE_DIR}/scan/formatdb/tool/format_list.cpp
  LIBS scan_engines test_support)
# The test reads the database that the build places in the program folder.
add_dependencies(scan_default_db default_format_db)

# The database over whole disks, through both scan engines.
trovex_add_test(NAME default_db_random_scan_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_db_random_scan_test.cpp
  LIBS test_support_scan)
add_dependencies(default_db_random_scan_test default_format_db)
trovex_add_test(NAME default_db_sample_scan_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_db_sample_scan_test.cpp
  LIBS test_support_scan
  ENV TROVEX_SAMPLES=${TROVEX_SAMPLE_DIR})
add_dependencies(default_db_sample_scan_test default_format_db)
set_tests_properties(default_db_sample_scan_test PROPERTIES FIXTURES_REQUIRED format_samples)
