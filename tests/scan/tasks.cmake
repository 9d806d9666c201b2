trovex_add_test(NAME scan_tasks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/t_handoff_test.cpp
  LIBS scan_engines)

trovex_add_test(NAME scan_task_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/t_reader_test.cpp
  LIBS scan_engines
  IMAGES)

trovex_add_test(NAME scan_task_finders
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/t_finders_test.cpp
  LIBS scan_engines)

file(GLOB TASK_SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/tasks/*.bin)
trovex_add_fuzz(NAME fuzz_task_finders
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_task_finders.cpp
  LIBS scan_engines
  SEEDS ${TASK_SEEDS}
  ITERATIONS 20000)
