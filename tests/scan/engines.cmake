# Both scan engines on the same sources: the same finds and the same lines.
trovex_add_test(NAME scan_ui_engines IMAGES
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_engines_test.cpp
  LIBS scan_windows test_support_scan)
