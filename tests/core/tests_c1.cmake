# Heap blocks, strings, the page allocator, the error log, files and the
# library's global objects.
foreach(name c1_strings_test c1_valloc_test c1_rawmem_test c1_errlog_test c1_files_test
             c1_globals_test)
  trovex_add_test(NAME ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp LIBS test_support_core)
endforeach()
if(TROVEX_BENCHMARKS)
  find_package(benchmark REQUIRED)
  add_executable(c1_valloc_bench ${CMAKE_CURRENT_SOURCE_DIR}/c1_valloc_bench.cpp)
  target_link_libraries(c1_valloc_bench PRIVATE tavro benchmark::benchmark)
  set_target_properties(c1_valloc_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
