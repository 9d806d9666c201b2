trovex_add_test(NAME partition_table_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/partition_table_test.cpp LIBS test_support_disk)
trovex_add_test(NAME partition_disk_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/partition_disk_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME boot_sector_place_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/boot_sector_place_test.cpp LIBS test_support_disk)
