# The multithreaded engine's source reader and its NTFS extraction.
trovex_add_test(NAME xdrive_reader_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/xdrive_reader_test.cpp LIBS test_support_disk)
trovex_add_test(NAME xdrive_fixtures_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/xdrive_fixtures_test.cpp
                LIBS test_support_disk IMAGES)
trovex_add_test(NAME xdrive_ntfs_extract_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/xdrive_ntfs_extract_test.cpp LIBS test_support_disk)
trovex_add_test(NAME xdrive_ntfs_fixtures_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/xdrive_ntfs_fixtures_test.cpp
                LIBS test_support_disk IMAGES)

set(XDRIVE_SEEDS ${CMAKE_CURRENT_LIST_DIR}/xdrive_seeds)
trovex_add_fuzz(NAME fuzz_xdrive SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xdrive.cpp LIBS disk test_support
    SEEDS ${XDRIVE_SEEDS}/boot_ntfs.bin ${XDRIVE_SEEDS}/boot_fat_both.bin
          ${CMAKE_CURRENT_LIST_DIR}/ntfs_seeds/record_data.bin ${CMAKE_CURRENT_LIST_DIR}/ntfs_seeds/record_list.bin
    ITERATIONS 3000)
target_compile_definitions(fuzz_xdrive PRIVATE TROVEX_SEED_DIR="${XDRIVE_SEEDS}")
