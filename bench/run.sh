#!/usr/bin/env bash
# Benchmark (not a test) of trovex's deep scans, NTFS listing, NTFS
# extraction and the recovery of a whole FAT volume beside the peer tools on
# the same images in the same run, and of the lookups of language texts and
# settings. See the usage below and the
# README's "Benchmarks".
set -euo pipefail
export LC_ALL=C

SRC=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<EOF
usage: bench/run.sh [options]
  --cache DIR     where the images are made once and kept
                  (default: \${XDG_CACHE_HOME:-~/.cache}/trovex-bench; about 8 GB)
  --build DIR     the Release build tree of the driver (default: $SRC/build-bench)
  --only LIST     which benchmarks: scan,list,extract,walk,lookups (default: all five)
  --sizes LIST    NTFS listing volumes: 100k,1m (default: both)
  --runs N        runs of each command, round-robin (default: 3)
  --jobs N        parallel compile jobs (default: 4)
  --times         also print the absolute times and peak memory
Builds the driver (bench/driver) in a Release tree, makes the images the
first time (random data with embedded files; NTFS volumes through an ntfs-3g
mount, which needs root and /dev/fuse; a FAT32 volume through mtools), then
times ours and the peers (cat, PhotoRec, fls -r -p, icat, tsk_recover) with
a warm cache and prints each ratio
with PASS or FAIL against its target.
Making the 1,000,000-file volume writes every file through FUSE and takes
a long time (about 10 to 20 minutes); --sizes 100k leaves it out.
EOF
}

CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/trovex-bench
BUILD=$SRC/build-bench
PARTS=scan,list,extract,walk,lookups
SIZES=100k,1m
RUNS=3
JOBS=4
SHOW_TIMES=0

while [ $# -gt 0 ]; do
  case $1 in
    --cache) CACHE=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    --only) PARTS=$2; shift 2 ;;
    --sizes) SIZES=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --times) SHOW_TIMES=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
if ! [[ $RUNS =~ ^[1-9][0-9]*$ && $JOBS =~ ^[1-9][0-9]*$ && ,$PARTS, =~ ^(,(scan|list|extract|walk|lookups))+,$ &&
  ,$SIZES, =~ ^(,(100k|1m))+,$ ]]; then
  usage >&2
  exit 2
fi

die() {
  echo "bench: $*" >&2
  exit 1
}
note() { echo "-- $*"; }
has_part() { [[ ,$PARTS, == *",$1,"* ]]; }
has_size() { [[ ,$SIZES, == *",$1,"* ]]; }

# shellcheck source=bench/lib/images.sh
source "$SRC/bench/lib/images.sh"
# shellcheck source=bench/lib/timing.sh
source "$SRC/bench/lib/timing.sh"
# shellcheck source=bench/lib/targets.sh
source "$SRC/bench/lib/targets.sh"

# The build's packages come from scripts/setup.sh; the peers and the image
# makers that only the benchmark needs are installed here the same way.
ensure_tools() {
  bash "$SRC/scripts/setup.sh"
  local packages=(imagemagick zip testdisk) missing=() p t
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    note "installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || die "could not install ${missing[*]}"
  fi
  for t in cmake convert zip photorec fls icat istat tsk_recover mkntfs ntfs-3g setfattr mkfs.fat mcopy /usr/bin/time; do
    command -v "$t" >/dev/null || die "$t is missing after the installation"
  done
}

build_driver() {
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  note "building the driver in $BUILD"
  mkdir -p "$BUILD"
  local log=$BUILD/bench-build.log
  cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTROVEX_BENCHMARKS=ON -DTROVEX_TESTS=OFF \
    -DTROVEX_SANITIZE=OFF "${launcher[@]}" >"$log" 2>&1 || { cat "$log" >&2; die "cmake failed"; }
  cmake --build "$BUILD" --target trovex_bench -j "$JOBS" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; die "the build failed"; }
  DRIVER=$BUILD/bench/trovex_bench
}

# The NTFS volumes are made through an ntfs-3g mount.
need_mount_rights() {
  local todo=0 name
  has_part list && has_size 100k && [ ! -f "$CACHE/list100k.done" ] && todo=1
  has_part list && has_size 1m && [ ! -f "$CACHE/list1m.done" ] && todo=1
  for name in data frag; do has_part extract && [ ! -f "$CACHE/$name.done" ] && todo=1; done
  if [ "$todo" = 1 ] && { [ "$(id -u)" -ne 0 ] || [ ! -c /dev/fuse ]; }; then
    die "making the NTFS volumes needs root and /dev/fuse (ntfs-3g mount)"
  fi
}

cleanup() {
  unmount_ntfs
  rm -rf "$WORK"
}

ensure_tools
need_mount_rights
build_driver
mkdir -p "$CACHE"
CACHE=$(cd "$CACHE" && pwd)
# One run at a time per cache: two would make the same image at once, and
# would time each other.
exec 9>"$CACHE/lock"
flock -n 9 || { note "waiting for another benchmark run on $CACHE"; flock 9; }
WORK=$CACHE/work
rm -rf "$WORK"
mkdir -p "$WORK"
trap cleanup EXIT
PASSED=0
FAILED=0
has_part scan && bench_scan
has_part list && bench_list
has_part extract && bench_extract
has_part walk && bench_walk
has_part lookups && bench_lookups
echo "== $PASSED targets met, $FAILED missed (ratios from one run of $RUNS rounds)"
