trovex_add_test(NAME scan_hex_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hex_text_test.cpp
  LIBS scan_formats)

trovex_add_test(NAME scan_format_db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/format_db_test.cpp
  LIBS scan_formats test_support)

file(GLOB FORMAT_DB_SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/formatdb/*.bin)
trovex_add_fuzz(NAME fuzz_format_db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_format_db.cpp
  LIBS scan_formats
  SEEDS ${FORMAT_DB_SEEDS}
  ITERATIONS 20000)
