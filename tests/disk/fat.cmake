trovex_add_test(NAME fat_table_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/g_fat_table_test.cpp LIBS disk)
trovex_add_test(NAME fat_dirent_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/g_fat_dirent_test.cpp LIBS disk)
trovex_add_test(NAME fat_image_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/g_fat_image_test.cpp LIBS disk IMAGES)
trovex_add_test(NAME fat_damage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/g_fat_damage_test.cpp LIBS disk IMAGES)
