trovex_add_test(NAME scan_dshader_eval
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dshader_eval_test.cpp
  LIBS scan_formats)

file(GLOB DSHADER_SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/dshader/*.bin)
trovex_add_fuzz(NAME fuzz_dshader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_dshader.cpp
  LIBS scan_formats
  SEEDS ${DSHADER_SEEDS}
  ITERATIONS 500000)

trovex_add_test(NAME scan_dshader_report
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dshader_report_test.cpp
  LIBS scan_formats)

# A benchmark, not a test: prints the evaluation rate.
if(TROVEX_BENCHMARKS)
  add_executable(bench_dshader ${CMAKE_CURRENT_LIST_DIR}/bench_dshader.cpp)
  target_link_libraries(bench_dshader PRIVATE scan_formats)
  set_target_properties(bench_dshader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endif()
