#!/usr/bin/env bash
# Installs what is missing, builds the test tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, then builds the threaded
# tests a second time with ThreadSanitizer and runs those. Arguments go to
# both ctest runs (e.g. -R name).
#
# Both trees are built by clang and lld through Ninja, with line tables for
# debug information (enough for the sanitizers' reports): on a two-core
# machine that takes well under half of what GCC, ld and full debug
# information take. Warnings are errors here, and only here.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)

options=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVEX_TESTS=ON -DTROVEX_WERROR=ON
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
  -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# configure TREE OPTION...: a tree an older test.sh made with another
# generator or compiler is configured afresh.
configure() {
  local tree=$1
  shift
  if [ -f "$tree/CMakeCache.txt" ] &&
    ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$tree/CMakeCache.txt"; then
    rm -rf "$tree/CMakeCache.txt" "$tree/CMakeFiles"
  fi
  cmake -S . -B "$tree" "${options[@]}" "$@" >/dev/null
}

configure build-test -DTROVEX_SANITIZE=ON
cmake --build build-test -j"$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd build-test && ctest --output-on-failure -j"$jobs" "$@")

# Only the programs labelled "threaded" (tests/CMakeLists.txt); they read the
# disk images the first tree has made.
configure build-tsan -DTROVEX_SANITIZE_THREAD=ON -DTROVEX_FIXTURE_DIR="$PWD/build-test/fixtures"
cmake --build build-tsan -j"$jobs" --target threaded_tests
(cd build-tsan && ctest --output-on-failure -j"$jobs" -L threaded "$@")

./scripts/check_includes.sh && ./scripts/check_format.sh
