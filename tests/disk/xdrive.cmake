# The multithreaded engine's source reader and its NTFS extraction.
trovex_add_test(NAME x_drive_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/x_drive_test.cpp LIBS test_support_disk)
trovex_add_test(NAME x_drive_fixtures_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/x_drive_fixtures_test.cpp
                LIBS test_support_disk IMAGES)
trovex_add_test(NAME x_nt_extract_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/x_nt_extract_test.cpp LIBS test_support_disk)
trovex_add_test(NAME x_nt_fixtures_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/x_nt_fixtures_test.cpp
                LIBS test_support_disk IMAGES)

set(X_SEEDS ${CMAKE_CURRENT_LIST_DIR}/x_seeds)
trovex_add_fuzz(NAME fuzz_x_drive SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_x_drive.cpp LIBS disk test_support
    SEEDS ${X_SEEDS}/boot_ntfs.bin ${X_SEEDS}/boot_fat_both.bin
          ${CMAKE_CURRENT_LIST_DIR}/n_seeds/record_data.bin ${CMAKE_CURRENT_LIST_DIR}/n_seeds/record_list.bin
    ITERATIONS 3000)
target_compile_definitions(fuzz_x_drive PRIVATE TROVEX_SEED_DIR="${X_SEEDS}")
