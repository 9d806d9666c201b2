trovex_add_test(NAME scan_tasks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_tasks_handoff_test.cpp
  LIBS test_support_scan)

trovex_add_test(NAME scan_task_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_tasks_reader_test.cpp
  LIBS test_support_scan
  IMAGES)

trovex_add_test(NAME scan_find
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_find_test.cpp
  LIBS scan_engines)

trovex_add_test(NAME scan_task_finders
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_tasks_finders_test.cpp
  LIBS test_support_scan)

file(GLOB TASK_SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/tasks/*.bin)
trovex_add_fuzz(NAME fuzz_task_finders
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_task_finders.cpp
  LIBS scan_engines test_support_win32
  SEEDS ${TASK_SEEDS}
  ITERATIONS 20000)

# A benchmark, not a test: prints the peak memory of building the list of
# free clusters of a crafted 2 TiB volume.
if(TROVEX_BENCHMARKS)
  add_executable(bench_free_list ${CMAKE_CURRENT_LIST_DIR}/bench_free_list.cpp)
  target_link_libraries(bench_free_list PRIVATE scan_engines test_support)
  set_target_properties(bench_free_list PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endif()

trovex_add_test(NAME file_system_ops_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_system_ops_test.cpp
  LIBS test_support_scan)
