# Source cache, drive-tree items, listing, recovery of listed rows and the
# walk over selected rows, driven through a stand-in main window.
trovex_add_test(NAME k_listing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/k_listing_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME k_recover_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/k_recover_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME k_walk_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/k_walk_test.cpp LIBS test_support_disk)
trovex_add_test(NAME file_row_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_row_test.cpp LIBS test_support_disk)
trovex_add_test(NAME k_items_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/k_items_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME k_found_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/k_found_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME k_cancel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/k_cancel_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME k_big_folder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/k_big_folder_test.cpp LIBS test_support_disk)
trovex_add_test(NAME k_damage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/k_damage_test.cpp LIBS test_support_disk IMAGES)
