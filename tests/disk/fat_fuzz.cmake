trovex_add_fuzz(NAME fuzz_fat_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_fat_parse.cpp LIBS disk_parsers
                SEEDS ${CMAKE_CURRENT_LIST_DIR}/fat_seeds/fat_boot_and_root.bin ${CMAKE_CURRENT_LIST_DIR}/fat_seeds/mbr_chain.bin
                ITERATIONS 20000)
trovex_add_fuzz(NAME fuzz_fat_volume SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_fat_volume.cpp LIBS disk
                SEEDS ${CMAKE_CURRENT_LIST_DIR}/fat_seeds/fat12_small.img
                ITERATIONS 3000)
