# The single-threaded scan: registration of finds, the readers, the buffer
# callbacks and the driver, through a stand-in main window.
trovex_add_test(NAME single_scan_formats_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_scan_formats_test.cpp LIBS test_support_scan)
trovex_add_test(NAME single_scan_volumes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_scan_volumes_test.cpp LIBS test_support_scan IMAGES)
trovex_add_test(NAME single_scan_thread_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_scan_thread_test.cpp LIBS test_support_scan)
trovex_add_test(NAME single_scan_finds_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_scan_finds_test.cpp LIBS test_support_scan)
trovex_add_test(NAME single_scan_callbacks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_scan_callbacks_test.cpp LIBS test_support_scan)
trovex_add_test(NAME single_scan_readers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_scan_readers_test.cpp LIBS test_support_scan)

file(GLOB SCAN_BUFFER_SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/single/*.bin)
trovex_add_fuzz(NAME fuzz_scan_buffers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_scan_buffers.cpp
  LIBS scan_engines test_support
  SEEDS ${SCAN_BUFFER_SEEDS}
  ITERATIONS 3000)
trovex_add_test(NAME single_scan_record_search_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_scan_record_search_test.cpp LIBS test_support_scan)
trovex_add_test(NAME single_scan_damage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_scan_damage_test.cpp LIBS test_support_scan IMAGES)
