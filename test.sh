#!/usr/bin/env bash
# Installs what is missing, builds the test tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, then builds the threaded
# tests a second time with ThreadSanitizer and runs those. Arguments go to
# both ctest runs (e.g. -R name).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs=$(nproc)

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTROVEX_SANITIZE=ON -DTROVEX_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build build-test -j"$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd build-test && ctest --output-on-failure -j"$jobs" "$@")

# Only the programs labelled "threaded" (tests/CMakeLists.txt); they read the
# disk images the first tree has made.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTROVEX_SANITIZE_THREAD=ON -DTROVEX_TESTS=ON \
  -DTROVEX_FIXTURE_DIR="$PWD/build-test/fixtures" "${launcher[@]}" >/dev/null
cmake --build build-tsan -j"$jobs" --target threaded_tests
(cd build-tsan && ctest --output-on-failure -j"$jobs" -L threaded "$@")

./scripts/check_includes.sh && ./scripts/check_format.sh
