# NTFS reader: codecs, records, extraction core (pure parsers, which stand
# without the rest of the disk library).

trovex_add_test(NAME ntfs_codecs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_lznt1_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ntfs_runlist_test.cpp
            LIBS disk_parsers test_support)
trovex_add_test(NAME ntfs_records
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_record_test.cpp LIBS disk_parsers test_support)
trovex_add_test(NAME ntfs_cluster_claims
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/nt_cluster_claims_test.cpp LIBS disk_parsers test_support)
trovex_add_test(NAME ntfs_extract_core
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_extract_core_test.cpp LIBS disk_parsers test_support)
trovex_add_test(NAME ntfs_image_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_image_test.cpp LIBS test_support_disk IMAGES)
trovex_add_test(NAME ntfs_damage_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_damage_test.cpp LIBS test_support_disk IMAGES)

set(NTFS_SEEDS ${CMAKE_CURRENT_LIST_DIR}/ntfs_seeds)
trovex_add_fuzz(NAME fuzz_ntfs_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_record.cpp LIBS disk_parsers
    SEEDS ${NTFS_SEEDS}/record_mft.bin ${NTFS_SEEDS}/record_list.bin ${NTFS_SEEDS}/record_data.bin
    ITERATIONS 100000)
trovex_add_fuzz(NAME fuzz_ntfs_runlist SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_runlist.cpp LIBS disk_parsers
    SEEDS ${NTFS_SEEDS}/pairs.bin ITERATIONS 100000)
trovex_add_fuzz(NAME fuzz_ntfs_lznt1 SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_lznt1.cpp LIBS disk_parsers
    SEEDS ${NTFS_SEEDS}/lznt1_unit.bin ITERATIONS 100000)
trovex_add_fuzz(NAME fuzz_ntfs_found_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_found_record.cpp
    LIBS disk SEEDS ${NTFS_SEEDS}/found_record.bin ITERATIONS 100000)
trovex_add_fuzz(NAME fuzz_ntfs_listing SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_listing.cpp
    LIBS disk test_support
    SEEDS ${NTFS_SEEDS}/listing_list_vcn.bin ${NTFS_SEEDS}/listing_extension.bin
          ${NTFS_SEEDS}/listing_damaged_name.bin ${NTFS_SEEDS}/listing_headerless.bin
    ITERATIONS 3000)
trovex_add_test(NAME ntfs_crafted_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_crafted_test.cpp LIBS test_support_disk)
trovex_add_test(NAME ntfs_extension_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_extension_test.cpp LIBS test_support_disk)
trovex_add_test(NAME ntfs_found_record_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_found_record_test.cpp LIBS disk test_support)
trovex_add_test(NAME ntfs_record_search_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_record_search_test.cpp LIBS test_support_scan IMAGES)
trovex_add_test(NAME ntfs_memory_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_memory_test.cpp LIBS test_support_disk)
trovex_add_test(NAME ntfs_progress_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_progress_test.cpp LIBS test_support_disk)
trovex_add_test(NAME ntfs_attr_value_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_attr_value_test.cpp LIBS disk)
trovex_add_test(NAME ntfs_extract_rules_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_extract_rules_test.cpp LIBS disk)
trovex_add_test(NAME ntfs_taken_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntfs_taken_test.cpp LIBS test_support_disk IMAGES)
