#!/usr/bin/env bash
# Checks that every C++ file in the tree is formatted as .clang-format says.
# Prints the files that differ; exits 1 when there is one. With --fix,
# formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --fix ]; then
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format -i --style=file
fi
# One clang-format run over many files; each difference is a warning that
# names its file.
files=$(git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --style=file 2>&1 |
        sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: .*/\1/p' | sort -u)
differ=0
if [ -n "$files" ]; then
    echo "$files"
    differ=$(echo "$files" | wc -l)
fi

if [ "$differ" -gt 0 ]; then
    echo "check_format: $differ file(s) differ from .clang-format (scripts/check_format.sh --fix formats them)." >&2
    exit 1
fi
echo "check_format: every file follows .clang-format."
