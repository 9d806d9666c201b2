#!/bin/bash
# Times trovex's NTFS listing and extraction beside The Sleuth Kit on the
# same images in the same run, and prints the ratios and the peak memory.
#   [OUTDIR=folder] n_bench.sh NTFS_BENCH [WORKDIR]
# NTFS_BENCH is the ntfs_bench program (build with -DTROVEX_BENCHMARKS=ON).
# The images (a volume of 100,000 files; 1 GiB files: contiguous, in about
# 2,000 fragments, compressed) are made once in WORKDIR with mkntfs and an
# ntfs-3g mount (root and /dev/fuse); remove WORKDIR to make them again.
set -euo pipefail
BENCH=$(readlink -f "$1")
WORK=${2:-/tmp/trovex-ntfs-bench}
# Where both tools write the extracted files (the same folder for both).
OUT=${OUTDIR:-$WORK}
MNT=$WORK/mnt
RUNS=3
mkdir -p "$WORK" "$MNT"
for t in mkntfs ntfs-3g setfattr fls icat istat /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "missing $t (Debian: ntfs-3g attr sleuthkit time)" >&2; exit 1; }
done

mount_img() { ntfs-3g -o streams_interface=windows "$1" "$MNT"; }
umount_img() { sync; umount "$MNT"; }

make_list_image() {
  truncate -s 1G "$WORK/list.img"
  mkntfs -F -q -Q -s 512 -c 4096 "$WORK/list.img" >/dev/null 2>&1
  mount_img "$WORK/list.img"
  for d in $(seq -w 0 99); do
    mkdir "$MNT/d$d"
    for f in $(seq -w 0 999); do echo "file $d/$f" >"$MNT/d$d/f$f.txt"; done
  done
  umount_img
}

make_data_image() {
  truncate -s 3G "$WORK/data.img"
  mkntfs -F -q -Q -s 512 -c 4096 "$WORK/data.img" >/dev/null 2>&1
  mount_img "$WORK/data.img"
  dd if=/dev/urandom of="$MNT/contiguous.bin" bs=1M count=1024 status=none
  mkdir "$MNT/packed"
  setfattr -n system.ntfs_attrib_be -v 0x00000800 "$MNT/packed"
  # Compressible but not trivial: numbered lines.
  { seq 1 200000000 || true; } | head -c 1G >"$MNT/packed/compressed.txt"
  umount_img
}

# A volume filled with 256 KiB files, every other one deleted: the 1 GiB
# file written then lands in about 2,000 holes.
make_frag_image() {
  truncate -s 2300M "$WORK/frag.img"
  mkntfs -F -q -Q -s 512 -c 4096 "$WORK/frag.img" >/dev/null 2>&1
  mount_img "$WORK/frag.img"
  mkdir "$MNT/fill"
  local i=0
  while head -c 256K /dev/zero >"$MNT/fill/$i" 2>/dev/null; do i=$((i + 1)); done
  rm -f "$MNT/fill/$i"
  for j in $(seq 0 2 "$i"); do rm -f "$MNT/fill/$j"; done
  dd if=/dev/urandom of="$MNT/fragmented.bin" bs=1M count=1024 status=none
  umount_img
}

[ -f "$WORK/list.img" ] || make_list_image
[ -f "$WORK/frag.img" ] || make_frag_image
[ -f "$WORK/data.img" ] || make_data_image

# best_of CMD...: the shortest wall time of RUNS runs and the peak memory (KiB).
best_of() {
  local best="" peak=0 t m
  for _ in $(seq 1 "$RUNS"); do
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null
    read -r t m <"$WORK/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    [ "$m" -gt "$peak" ] && peak=$m
  done
  echo "$best $peak"
}

inode_of() { fls -r -p "$1" | awk -F'\t' -v p="$2" '$2==p {split($1,a," "); split(a[2],b,"-"); print b[1]; exit}'; }

echo "== listing: 100,000 files"
read -r ours ours_m < <(best_of "$BENCH" list "$WORK/list.img")
read -r tsk tsk_m < <(best_of fls -r -p "$WORK/list.img")
rows=$("$BENCH" list "$WORK/list.img" | awk '{print $2}')
awk -v o="$ours" -v t="$tsk" -v om="$ours_m" -v tm="$tsk_m" -v r="$rows" 'BEGIN{
  printf "ours %.3f s (%d rows, peak %d KiB)  fls -r -p %.3f s (peak %d KiB)  ratio %.2f (target <= 0.30)\n", o, r, om, t, tm, o/t}'

for f in data.img:contiguous.bin frag.img:fragmented.bin data.img:packed/compressed.txt; do
  img=$WORK/${f%%:*}
  f=${f#*:}
  inode=$(inode_of "$img" "$f")
  # Fragments: breaks in the cluster numbers istat lists for the $DATA (0 = sparse).
  runs=$(istat "$img" "$inode" | awk '
    /^Type: \$DATA \(128/ {on=1; next} /^Type:/ {on=0}
    on { for (i = 1; i <= NF; i++) { c = $i + 0; if (c != 0 && c != prev + 1) n++; prev = c } }
    END { print n + 0 }')
  size=$(istat "$img" "$inode" | awk '/^Type: \$DATA \(128/ {for (i = 1; i <= NF; i++) if ($i == "size:") print $(i + 1)}' | head -1)
  read -r ours ours_m < <(best_of "$BENCH" extract "$img" "$inode" "$OUT/out.ours")
  read -r tsk tsk_m < <(best_of sh -c "icat '$img' $inode >'$OUT/out.icat'")
  same=$(cmp -s "$OUT/out.ours" "$OUT/out.icat" && echo identical || echo DIFFERENT)
  echo "== extraction: $f ($size bytes in $runs fragments, output $same)"
  awk -v o="$ours" -v t="$tsk" -v s="$size" -v om="$ours_m" -v tm="$tsk_m" 'BEGIN{
    go=s/o/1e9; gt=s/t/1e9;
    printf "ours %.3f s %.2f GB/s (peak %d KiB)  icat %.3f s %.2f GB/s (peak %d KiB)  ratio %.2f (target >= 2)\n", o, go, om, t, gt, tm, go/gt}'
  rm -f "$OUT/out.ours" "$OUT/out.icat"
done
