# shellcheck shell=bash
# The benchmark's images, made once into $CACHE from system tools. Sourced
# by bench/run.sh, which defines die and note. An image counts as made when
# its ".done" file exists; that file is written last, so an interrupted build
# starts again from scratch.

SCAN_FILES=250
SCAN_TYPES=(jpg png gif pdf zip)
SCAN_SECTORS=$((2 * 1024 * 1024 * 2)) # 2 GiB in 512-byte sectors

MNT_PID=""
MNT_DIR=""

# mount_ntfs IMAGE DIR: ntfs-3g stays in the foreground of a background job,
# so that unmounting can wait until it has written everything.
mount_ntfs() {
  MNT_DIR=$2
  mkdir -p "$MNT_DIR"
  ntfs-3g -o no_detach,big_writes,streams_interface=windows "$1" "$MNT_DIR" >>"$CACHE/ntfs-3g.log" 2>&1 &
  MNT_PID=$!
  local i
  for i in $(seq 1 200); do
    mountpoint -q "$MNT_DIR" && return 0
    kill -0 "$MNT_PID" 2>/dev/null || break
    sleep 0.05
  done
  unmount_ntfs
  die "ntfs-3g could not mount $1 (root and /dev/fuse are needed; see $CACHE/ntfs-3g.log)"
}

unmount_ntfs() {
  [ -n "$MNT_DIR" ] || return 0
  if mountpoint -q "$MNT_DIR"; then
    umount "$MNT_DIR" 2>/dev/null || fusermount -u "$MNT_DIR"
  fi
  [ -z "$MNT_PID" ] || wait "$MNT_PID" || true
  MNT_PID=""
  MNT_DIR=""
}

# new_ntfs IMAGE SIZE: an empty volume with 512-byte sectors and 4 KiB clusters.
new_ntfs() {
  rm -f "$1"
  truncate -s "$2" "$1"
  mkntfs -F -q -Q -s 512 -c 4096 "$1" >/dev/null 2>&1 || die "mkntfs failed on $1"
}

# timed NAME FUNCTION: runs FUNCTION unless NAME is made, and says how long it took.
timed() {
  local name=$1 start
  [ -f "$CACHE/$name.done" ] && return 0
  note "making $name (once; cached in $CACHE)"
  rm -f "$CACHE/$name.done"
  start=$(date +%s)
  "$2"
  echo "$(($(date +%s) - start))" >"$CACHE/$name.done"
  note "made $name in $(cat "$CACHE/$name.done") s"
}

# --- the scan image -------------------------------------------------------------

# pdf_with_jpeg JPEG WIDTH HEIGHT OUT: a one-page PDF showing the picture.
# Written by hand because the distribution's ImageMagick may not write PDF.
pdf_with_jpeg() {
  local jpg=$1 w=$2 h=$3 out=$4 offsets=() xref draw
  draw="q $w 0 0 $h 0 0 cm /Im0 Do Q"
  printf '%%PDF-1.4\n%%\xe2\xe3\xcf\xd3\n' >"$out"
  offsets+=("$(stat -c %s "$out")")
  printf '1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n' >>"$out"
  offsets+=("$(stat -c %s "$out")")
  printf '2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n' >>"$out"
  offsets+=("$(stat -c %s "$out")")
  printf '3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>\nendobj\n' \
    "$w" "$h" >>"$out"
  offsets+=("$(stat -c %s "$out")")
  printf '4 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n' \
    "$w" "$h" "$(stat -c %s "$jpg")" >>"$out"
  cat "$jpg" >>"$out"
  printf '\nendstream\nendobj\n' >>"$out"
  offsets+=("$(stat -c %s "$out")")
  printf '5 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n' "${#draw}" "$draw" >>"$out"
  xref=$(stat -c %s "$out")
  {
    printf 'xref\n0 6\n0000000000 65535 f \n'
    printf '%010d 00000 n \n' "${offsets[@]}"
    printf 'trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$xref"
  } >>"$out"
}

# sample_file INDEX TYPE OUT: file number INDEX of the scan image; sizes and
# contents differ from file to file.
sample_file() {
  local i=$1 type=$2 out=$3 w h tmp=$3.tmp
  w=$((160 + i * 37 % 480))
  h=$((120 + i * 53 % 360))
  case $type in
    jpg | gif) convert -seed "$i" -size "${w}x$h" plasma:fractal -quality $((60 + i % 35)) "$out" ;;
    png) convert -seed "$i" -size "$((w / 2))x$((h / 2))" plasma:fractal "$out" ;;
    pdf)
      convert -seed "$i" -size "${w}x$h" plasma:fractal -quality 80 "$tmp.jpg"
      pdf_with_jpeg "$tmp.jpg" "$w" "$h" "$out"
      ;;
    zip)
      rm -rf "$tmp.d" "$out"
      mkdir -p "$tmp.d"
      seq 1 $((i * 997 % 40000 + 100)) >"$tmp.d/numbers.txt"
      head -c $((i * 7919 % 400000 + 1000)) /dev/urandom >"$tmp.d/random.bin"
      convert -seed "$i" -size 64x64 plasma:fractal "$tmp.d/picture.png"
      (cd "$tmp.d" && zip -q -X "$out" numbers.txt random.bin picture.png)
      ;;
  esac
}

# The 2 GiB of random data with the files at sector starts: the image is cut
# into equal slots and each file starts at a random sector of its own slot, so
# files never overlap. scan.tsv: start byte, size, type, file.
make_scan_image() {
  local dir=$CACHE/scan-files slot=$((SCAN_SECTORS / SCAN_FILES)) i type file size start
  rm -rf "$dir" "$CACHE/scan.img" "$CACHE/scan.tsv"
  mkdir -p "$dir"
  for ((i = 0; i < SCAN_FILES; i++)); do
    type=${SCAN_TYPES[i % ${#SCAN_TYPES[@]}]}
    sample_file "$i" "$type" "$dir/$(printf 'f%03d.%s' "$i" "$type")" &
    [ $(((i + 1) % JOBS)) -ne 0 ] || wait
  done
  wait
  head -c $((SCAN_SECTORS * 512)) /dev/urandom >"$CACHE/scan.img"
  for ((i = 0; i < SCAN_FILES; i++)); do
    type=${SCAN_TYPES[i % ${#SCAN_TYPES[@]}]}
    file=$dir/$(printf 'f%03d.%s' "$i" "$type")
    [ -s "$file" ] || die "could not make the $type file $file"
    size=$(stat -c %s "$file")
    [ "$size" -lt $(((slot - 1) * 512)) ] || die "$file is larger than its slot"
    start=$((i * slot + (i * 7727 + 13) % (slot - (size + 511) / 512)))
    dd if="$file" of="$CACHE/scan.img" bs=512 seek="$start" conv=notrunc status=none
    printf '%d\t%d\t%s\t%s\n' $((start * 512)) "$size" "$type" "${file##*/}" >>"$CACHE/scan.tsv"
  done
  rm -rf "$dir"
}

# --- the NTFS volumes -----------------------------------------------------------

# A volume of FOLDERS folders of 1000 small (resident) files each.
make_list_volume() {
  local img=$1 folders=$2 size=$3 d f
  new_ntfs "$img" "$size"
  mount_ntfs "$img" "$CACHE/mnt"
  for ((d = 0; d < folders; d++)); do
    mkdir "$MNT_DIR/d$d"
    for f in $(seq -w 0 999); do echo "file $d/$f" >"$MNT_DIR/d$d/f$f.txt"; done
  done
  unmount_ntfs
}

make_list_100k() { make_list_volume "$CACHE/list100k.img" 100 1G; }
# The volumes are sparse files; their size leaves $MFT room to grow in one
# run (its reserved zone is an eighth of the volume).
make_list_1m() { make_list_volume "$CACHE/list1m.img" 1000 10G; }

# A contiguous 1 GiB file of random data, and 1 GiB of numbered lines in a
# folder marked compressed (so the file is written compressed).
make_data_volume() {
  new_ntfs "$CACHE/data.img" 3G
  mount_ntfs "$CACHE/data.img" "$CACHE/mnt"
  head -c 1G /dev/urandom >"$MNT_DIR/contiguous.bin"
  mkdir "$MNT_DIR/packed"
  setfattr -n system.ntfs_attrib_be -v 0x00000800 "$MNT_DIR/packed"
  { seq 1 200000000 || true; } | head -c 1G >"$MNT_DIR/packed/compressed.txt"
  unmount_ntfs
}

# The volume filled with 256 KiB files, every other one deleted: the 1 GiB
# file written then lands in thousands of holes. Every name is made while the
# volume is still empty, so that $MFT grows in one run instead of between
# the fillers. The fillers are written by the shell itself: a process per
# file through FUSE would take most of an hour.
make_frag_volume() {
  local i=0 names=9400 chunk
  new_ntfs "$CACHE/frag.img" 2300M
  mount_ntfs "$CACHE/frag.img" "$CACHE/mnt"
  mkdir "$MNT_DIR/fill"
  : >"$MNT_DIR/fragmented.bin"
  for ((i = 0; i < names; i++)); do : >"$MNT_DIR/fill/$i"; done
  printf -v chunk '%262144s' ''
  i=0
  while [ "$i" -lt "$names" ] && printf '%s' "$chunk" 2>/dev/null >"$MNT_DIR/fill/$i"; do i=$((i + 1)); done
  [ "$i" -lt "$names" ] || die "the volume for the fragmented file did not fill up"
  (cd "$MNT_DIR/fill" && rm -f $(seq 0 2 "$names"))
  dd if=/dev/urandom of="$MNT_DIR/fragmented.bin" bs=1M count=1024 status=none
  unmount_ntfs
}

# --- the FAT32 volume of the walk ---------------------------------------------------

WALK_FOLDERS=20
WALK_PER_FOLDER=1000

# A 4 GiB FAT32 volume (4 KiB clusters, a million of them): 20 folders of
# 1000 files of 1 byte to 16 KiB, and four files of 64 MiB. The small files
# are made on the local disk and copied in by mtools, folder by folder.
make_walk_volume() {
  local img=$CACHE/walk.img tree=$CACHE/walk-tree d f dir
  rm -rf "$tree" "$img"
  mkdir -p "$tree"
  for ((d = 0; d < WALK_FOLDERS; d++)); do
    dir=$tree/$(printf 'folder%02d' "$d")
    mkdir "$dir"
    (
      for ((f = 0; f < WALK_PER_FOLDER; f++)); do
        head -c $(((d * WALK_PER_FOLDER + f) * 7919 % 16384 + 1)) /dev/urandom >"$dir/$(printf '%04d file of the walk.bin' "$f")"
      done
    ) &
    [ $(((d + 1) % JOBS)) -ne 0 ] || wait
  done
  wait
  for f in 1 2 3 4; do head -c 64M /dev/urandom >"$tree/large$f.bin"; done
  truncate -s 4G "$img"
  mkfs.fat -F 32 -s 8 "$img" >/dev/null || die "mkfs.fat failed on $img"
  mcopy -s -i "$img" "$tree"/* ::/ || die "mcopy failed on $img"
  rm -rf "$tree"
}
