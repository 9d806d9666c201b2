# Source cache, drive-tree items, listing, recovery of listed rows and the
# walk over selected rows, driven through a stand-in main window.
trovex_add_test(NAME drive_tree_listing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_listing_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME drive_tree_recover_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_recover_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME drive_tree_walk_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_walk_test.cpp LIBS test_support_disk)
trovex_add_test(NAME file_row_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_row_test.cpp LIBS test_support_disk)
trovex_add_test(NAME drive_tree_items_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_items_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME drive_tree_found_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_found_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME drive_tree_cancel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_cancel_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME drive_tree_big_folder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_big_folder_test.cpp LIBS test_support_disk)
trovex_add_test(NAME drive_tree_opening_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_opening_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME drive_tree_damage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_damage_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME drive_tree_fat_damage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drive_tree_fat_damage_test.cpp LIBS test_support_disk IMAGES)
