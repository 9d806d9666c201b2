# trovex_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib... [IMAGES] [ENV K=V ...])
# One ctest entry per test program; IMAGES makes the test wait for the disk
# images of tests/fixtures and passes their folder in TROVEX_FIXTURES.
# A test named in TROVEX_THREADED_TESTS (tests/CMakeLists.txt) carries the
# label "threaded" and also runs in the ThreadSanitizer tree.

# A second build tree may share the first one's images (test.sh does).
set(TROVEX_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures CACHE PATH "Folder of the tests' disk images")

# Every test program and test support library starts from one precompiled
# header of GoogleTest, GoogleMock and the standard library: parsing and
# instantiating them is about half of what a test file costs to compile.
# clang refuses a precompiled header built with other code-model flags, so
# all of them are compiled position-independent, as the Qt peers' tests must
# be anyway.
if(TROVEX_TESTS)
  find_package(GTest REQUIRED)
  add_library(test_pch OBJECT ${CMAKE_SOURCE_DIR}/tests/support/pch_host.cpp)
  target_link_libraries(test_pch PRIVATE GTest::gtest GTest::gmock)
  target_compile_options(test_pch PRIVATE -fPIC)
  target_precompile_headers(test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <atomic> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <optional> <set> <sstream> <string> <string_view> <thread>
    <unordered_map> <utility> <vector>)
endif()

function(trovex_use_test_pch target)
  target_compile_options(${target} PRIVATE -fPIC)
  target_precompile_headers(${target} REUSE_FROM test_pch)
endfunction()

function(trovex_add_test)
  cmake_parse_arguments(T "IMAGES" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  trovex_use_test_pch(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "TROVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp/${T_NAME}"
          "TROVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "TROVEX_BIN_DIR=${TROVEX_BIN_DIR}"
          "QT_QPA_PLATFORM=offscreen")
  if(T_IMAGES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED disk_images)
    list(APPEND env "TROVEX_FIXTURES=${TROVEX_FIXTURE_DIR}")
  endif()
  list(APPEND env ${T_ENV} ${TROVEX_TSAN_OPTIONS})
  if(T_NAME IN_LIST TROVEX_THREADED_TESTS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS threaded)
  endif()
  # A hang fails its test instead of holding up the whole run.
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# trovex_add_fuzz(NAME name SOURCES target.cpp LIBS lib... [SEEDS file...] [ITERATIONS n] [IMAGES])
# A fuzz target in the libFuzzer form, run by tests/fuzz/fuzz_driver.cpp over
# its seeds and a repeatable stream of mutations of them; with TROVEX_LIBFUZZER
# it is a libFuzzer program, and the suite runs each seed through it once.
function(trovex_add_fuzz)
  cmake_parse_arguments(F "IMAGES" "NAME;ITERATIONS" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(TROVEX_LIBFUZZER)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${F_NAME} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_driver.cpp)
  endif()
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT F_ITERATIONS)
    set(F_ITERATIONS 20000)
  endif()
  set(inputs ${F_SEEDS})
  if(TROVEX_LIBFUZZER AND NOT F_SEEDS)
    # libFuzzer without inputs would search until stopped.
    set(inputs -runs=${F_ITERATIONS})
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${inputs})
  set(env "TROVEX_FUZZ_ITERATIONS=${F_ITERATIONS}" "TROVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp/${F_NAME}")
  if(F_IMAGES)
    set_tests_properties(${F_NAME} PROPERTIES FIXTURES_REQUIRED disk_images)
    list(APPEND env "TROVEX_FIXTURES=${TROVEX_FIXTURE_DIR}")
  endif()
  set_tests_properties(${F_NAME} PROPERTIES ENVIRONMENT "${env}" LABELS fuzz TIMEOUT 600)
endfunction()
