#!/usr/bin/env bash
# Installs what is missing, builds, and starts trovex from build/bin.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVEX_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/bin/trovex "$@"
