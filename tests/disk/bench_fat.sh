#!/usr/bin/env bash
# Benchmark (not a test): the listing of a FAT32 volume with 100,000 files and
# the recovery of a 1 GiB file, beside The Sleuth Kit's `fls -r -p` and `icat`
# on the same image in the same run. Prints the times, the ratios and the peak
# memory of each side.
#   tests/disk/bench_fat.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
export LC_ALL=C.UTF-8 TZ=UTC

SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$SRC/build-bench}
WORK=${2:-$BUILD/bench-work}
FILES=100000
PER_FOLDER=1000
BIG_MIB=1024
RUNS=3

for t in cmake mkfs.fat mcopy fls icat /usr/bin/time cmp; do
  command -v "$t" >/dev/null || { echo "bench_fat: missing $t (packages: cmake dosfstools mtools sleuthkit time)" >&2; exit 1; }
done

cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTROVEX_BENCHMARKS=ON -DTROVEX_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" --target bench_fat -j4 >/dev/null
BENCH=$BUILD/bench/bench_fat

mkdir -p "$WORK"
IMG=$WORK/fat32_bench.img
if [ ! -f "$WORK/stamp" ]; then
  echo "making the image (once): $FILES files and a $BIG_MIB MiB file"
  rm -rf "$WORK/tree" "$IMG"
  mkdir -p "$WORK/tree"
  folders=$((FILES / PER_FOLDER))
  for ((d = 0; d < folders; d++)); do
    dir=$(printf '%s/tree/folder%03d' "$WORK" "$d")
    mkdir -p "$dir"
    (cd "$dir" && seq -f "%05.0f file with a long name.txt" 1 "$PER_FOLDER" | while read -r f; do printf '%s\n' "$f" >"$f"; done)
  done
  head -c $((BIG_MIB << 20)) /dev/urandom >"$WORK/big.bin"
  truncate -s $(((BIG_MIB + 1024) << 20)) "$IMG"
  mkfs.fat -F 32 -s 8 "$IMG" >/dev/null
  # Long names whose first characters differ keep the short-name tails unique, which keeps mcopy fast.
  mcopy -s -i "$IMG" "$WORK"/tree/* ::/
  mcopy -i "$IMG" "$WORK/big.bin" ::/big.bin
  rm -rf "$WORK/tree"
  touch "$WORK/stamp"
fi

# best TIME_VAR MEM_VAR COMMAND...: the best elapsed time of $RUNS runs and its peak memory (KiB).
# PREP, when set, runs untimed before each run (removing the last output and
# syncing, so a run never pays for writing back the previous one).
best() {
  local -n t=$1 m=$2
  shift 2
  t=999999 m=0
  local i e k
  for ((i = 0; i < RUNS; i++)); do
    if [ -n "${PREP:-}" ]; then eval "$PREP"; fi
    /usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$@" >/dev/null 2>&1
    read -r e k <"$WORK/time.txt"
    if awk -v a="$e" -v b="$t" 'BEGIN { exit !(a < b) }'; then t=$e m=$k; fi
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }

echo "== listing (fls -r -p vs bench_fat list) =="
rows=$(fls -f fat32 -r -p "$IMG" | wc -l)
echo "fls lines: $rows; ours: $("$BENCH" list "$IMG")"
best fls_t fls_m fls -f fat32 -r -p "$IMG"
best our_t our_m "$BENCH" list "$IMG"
echo "fls: ${fls_t}s ${fls_m} KiB peak; ours: ${our_t}s ${our_m} KiB peak; ours/fls time = $(ratio "$our_t" "$fls_t") (target <= 0.50)"

echo "== recovery of a $BIG_MIB MiB file (icat vs bench_fat recover) =="
inode=$(fls -f fat32 -p "$IMG" | awk -F'\t' '$2 == "big.bin" { sub(/:$/, "", $1); n = split($1, p, " "); print p[n] }')
OUT=$WORK/out
rm -rf "$OUT"
mkdir -p "$OUT"
PREP="rm -f '$OUT/icat.bin'; sync" best icat_t icat_m sh -c "icat -f fat32 '$IMG' $inode > '$OUT/icat.bin'"
PREP="rm -f '$OUT/big.bin'; sync" best rec_t rec_m "$BENCH" recover "$IMG" big.bin "$OUT"
cmp "$OUT/icat.bin" "$OUT/big.bin" && echo "recovered file identical to icat's output"
bytes=$((BIG_MIB << 20))
icat_mbs=$(awk -v b=$bytes -v t="$icat_t" 'BEGIN { printf "%.0f", b / t / 1e6 }')
our_mbs=$(awk -v b=$bytes -v t="$rec_t" 'BEGIN { printf "%.0f", b / t / 1e6 }')
echo "icat: ${icat_t}s (${icat_mbs} MB/s) ${icat_m} KiB peak; ours: ${rec_t}s (${our_mbs} MB/s) ${rec_m} KiB peak; throughput ours/icat = $(ratio "$icat_t" "$rec_t") (target >= 2)"
