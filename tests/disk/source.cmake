trovex_add_test(NAME source_boot_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/boot_sector_test.cpp LIBS test_support_disk)
trovex_add_test(NAME source_read_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/source_read_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME source_engine_opening_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_opening_test.cpp LIBS test_support_disk)
