# TROVEX_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer, the build
# every test runs in. TROVEX_SANITIZE_THREAD: ThreadSanitizer, a second build
# tree in which only the threaded tests (label "threaded", target
# threaded_tests) are built and run. The two runtimes cannot share a program.
option(TROVEX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TROVEX_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
# TROVEX_LIBFUZZER: the fuzz targets link with libFuzzer (clang only, with
# TROVEX_SANITIZE), so that each can search for inputs as long as it is left
# to run; the suite still replays their seeds once.
option(TROVEX_LIBFUZZER "Link the fuzz targets with libFuzzer (clang)" OFF)

if(TROVEX_SANITIZE AND TROVEX_SANITIZE_THREAD)
  message(FATAL_ERROR "TROVEX_SANITIZE and TROVEX_SANITIZE_THREAD need two build trees")
endif()

if(TROVEX_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT TROVEX_SANITIZE)
    message(FATAL_ERROR "TROVEX_LIBFUZZER needs clang and TROVEX_SANITIZE")
  endif()
  # Coverage for the fuzzer's guidance everywhere; its main() only in the fuzz targets.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TROVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TROVEX_SANITIZE_THREAD)
  # -O1 keeps the instrumented programs fast enough for a small CI machine
  # without folding away the accesses the checker watches.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
  # Every threaded test runs with these; a report fails the test when it exits.
  set(TROVEX_TSAN_OPTIONS
      "TSAN_OPTIONS=second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
endif()
