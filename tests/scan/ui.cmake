trovex_add_test(NAME scan_ui_chooser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/format_chooser_test.cpp
  LIBS scan_windows test_support)

trovex_add_test(NAME scan_ui_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_window_test.cpp
  LIBS scan_windows test_support_scan
  IMAGES)
