# The FAT benchmark program; bench_fat.sh builds and runs it (never a test).
if(TROVEX_BENCHMARKS)
  add_executable(bench_fat ${CMAKE_CURRENT_LIST_DIR}/fat_bench.cpp)
  target_link_libraries(bench_fat PRIVATE disk)
  set_target_properties(bench_fat PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
