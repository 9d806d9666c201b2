# The library core/tavro. Heap blocks, strings, the page allocator, the error
# log, files and the library's global objects:
foreach(name tavro_strings_test tavro_page_allocator_test tavro_raw_memory_test
             tavro_error_log_test tavro_files_test tavro_globals_test)
  trovex_add_test(NAME ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp LIBS test_support_core)
endforeach()
if(TROVEX_BENCHMARKS)
  find_package(benchmark REQUIRED)
  add_executable(tavro_page_allocator_bench ${CMAKE_CURRENT_SOURCE_DIR}/tavro_page_allocator_bench.cpp)
  target_link_libraries(tavro_page_allocator_bench PRIVATE tavro benchmark::benchmark)
  set_target_properties(tavro_page_allocator_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()

# Settings, language texts, found-file store containers and the formatting
# and matching helpers:
foreach(name tavro_containers_test tavro_containers_large_test tavro_settings_test
             tavro_language_test tavro_format_test tavro_mask_test tavro_file_type_test
             tavro_dates_test tavro_deltree_test)
  trovex_add_test(NAME ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp LIBS test_support_core)
endforeach()
set(TAVRO_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
trovex_add_fuzz(NAME fuzz_date_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_date_text.cpp
                LIBS tavro
                SEEDS ${TAVRO_SEEDS}/dates_two.txt ${TAVRO_SEEDS}/dates_bad.txt ${TAVRO_SEEDS}/mask_list.txt
                ITERATIONS 20000)
