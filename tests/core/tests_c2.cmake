# Settings, language texts, found-file store containers and the formatting
# and matching helpers.
foreach(name c2_containers_test c2_containers_large_test c2_settings_test c2_language_test
             c2_format_test c2_mask_test c2_filetype_test c2_dates_test c2_deltree_test)
  trovex_add_test(NAME ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp LIBS test_support_core)
endforeach()
set(C2_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/c2_seeds)
trovex_add_fuzz(NAME fuzz_c2_found_tree SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/c2_fuzz_found_tree.cpp
                LIBS tavro SEEDS ${C2_SEEDS}/tree_four.bin ITERATIONS 20000)
trovex_add_fuzz(NAME fuzz_c2_date_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/c2_fuzz_date_text.cpp
                LIBS tavro
                SEEDS ${C2_SEEDS}/dates_two.txt ${C2_SEEDS}/dates_bad.txt ${C2_SEEDS}/mask_list.txt
                ITERATIONS 20000)
