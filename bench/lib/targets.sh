# shellcheck shell=bash
# The step functions are run through round_robin, which shellcheck cannot follow.
# shellcheck disable=SC2317
# The five benchmarks and their targets. Sourced by bench/run.sh; each runs
# our driver ($DRIVER) and the peer on the same image, warm, round-robin.

SCAN_FORMATS=jpg,png,gif,pdf,zip

# finds_against_manifest OUTPUT: "hits files inside random" of a scan's output:
# finds at a placed file's start, the placed files, finds that start inside a
# placed file, and finds that start in the random data between the files.
finds_against_manifest() {
  awk -F'[\t ]' '
    NR == FNR { start[NR] = $1; size[NR] = $2; n = NR; next }
    $1 == "find" {
      s = $2 + 0; where = 0
      for (i = 1; i <= n; i++) {
        if (s == start[i]) { hit[i] = 1; where = 1; break }
        if (s > start[i] && s < start[i] + size[i]) { where = 2; break }
      }
      if (where == 2) inside++
      if (where == 0) random++
    }
    END { for (i = 1; i <= n; i++) hits += hit[i]; print hits + 0, n, inside + 0, random + 0 }
  ' "$CACHE/scan.tsv" "$1"
}

# check_finds TEXT NAME: the finds of NAME's last run, and whether every run succeeded.
check_finds() {
  local hits files inside random ok=0 failed
  read -r hits files inside random < <(finds_against_manifest "$WORK/$2.txt")
  failed=$(failures "$2")
  [ "$hits" = "$files" ] && [ "$random" = 0 ] && [ "$failed" = 0 ] && ok=1
  check "$1: all starts, none in random data" "$ok" \
    "$hits/$files starts found, $random in random data, $inside inside files; $failed failed runs"
}

bench_scan() {
  timed scan make_scan_image
  local img=$CACHE/scan.img photorec_cmd=partition_none,fileopt,everything,disable type
  for type in ${SCAN_FORMATS//,/ }; do photorec_cmd+=",$type,enable"; done
  photorec_cmd+=,wholespace,search
  echo "== signature scan: 2 GiB of random data, $SCAN_FILES files ($SCAN_FORMATS) at sector starts"
  cat "$img" >/dev/null
  timing_begin
  step_cat() { measure cat /dev/null : cat "$img"; }
  step_mt() { measure mt "$WORK/mt.txt" : "$DRIVER" scan "$img" --engine mt --formats "$SCAN_FORMATS"; }
  step_st() { measure st "$WORK/st.txt" : "$DRIVER" scan "$img" --engine st --formats "$SCAN_FORMATS"; }
  prep_photorec() { rm -rf "$WORK/photorec" "$WORK/photorec".*; }
  step_photorec() { measure photorec /dev/null prep_photorec photorec /d "$WORK/photorec" /cmd "$img" "$photorec_cmd"; }
  round_robin step_cat step_mt step_st step_photorec
  local cat_ns mt_ns st_ns pr_ns
  cat_ns=$(best_ns cat) mt_ns=$(best_ns mt) st_ns=$(best_ns st) pr_ns=$(best_ns photorec)
  printf '  cat reads the image at %s GB/s: the limit\n' "$(awk -v ns="$cat_ns" 'BEGIN { printf "%.2f", 2^31 / ns }')"
  target "multithreaded engine / cat" "$(ratio "$mt_ns" "$cat_ns")" "<=" 1.5 "($(ratio "$mt_ns" "$pr_ns") x PhotoRec)"
  target "single-threaded engine / cat" "$(ratio "$st_ns" "$cat_ns")" "<=" 1.5 "($(ratio "$st_ns" "$pr_ns") x PhotoRec)"
  target "multithreaded / single-threaded" "$(ratio "$mt_ns" "$st_ns")" "<=" 1.0
  check_finds "multithreaded" mt
  check_finds "single-threaded" st
  printf '  PhotoRec / cat: %s (for reference)\n' "$(ratio "$pr_ns" "$cat_ns")"
  show_times cat mt st photorec
}

mib() { [ -z "$1" ] || echo $(($1 / 1024)); }

# list_one NAME: times the listing of $CACHE/NAME.img, as the window lists
# it and through the disk library alone (rows counted, not kept); sets
# ROWS_OURS, ROWS_FLS.
list_one() {
  local img=$CACHE/$1.img
  cat "$img" >/dev/null
  timing_begin
  step_ours() { measure ours "$WORK/list.txt" : "$DRIVER" list "$img"; }
  step_library() { measure library "$WORK/library.txt" : "$DRIVER" list "$img" --library; }
  step_fls() { measure fls "$WORK/fls.txt" : fls -r -p "$img"; }
  round_robin step_ours step_library step_fls
  ROWS_OURS=$(awk '$1 == "rows" { print $2 }' "$WORK/list.txt")
  ROWS_FLS=$(wc -l <"$WORK/fls.txt")
}

# library_line: the disk library's own share, for reference.
library_line() {
  printf '  disk library alone / fls -r -p: time %s, peak memory %s (for reference)\n' \
    "$(ratio "$(best_ns library)" "$(best_ns fls)")" "$(ratio "$(peak_kb library)" "$(peak_kb fls)")"
}

bench_list() {
  local per100k="" per1m="" ns
  echo "== NTFS listing of every folder (fls -r -p)"
  if has_size 100k; then
    timed list100k make_list_100k
    list_one list100k
    ns=$(best_ns ours)
    [ -z "$ns" ] || per100k=$(awk -v ns="$ns" -v r="$ROWS_OURS" 'BEGIN { print ns / r }')
    target "100,000 files: ours / fls -r -p" "$(ratio "$ns" "$(best_ns fls)")" "<=" 0.3 \
      "(rows: ours $ROWS_OURS, fls $ROWS_FLS)"
    library_line
    show_times ours library fls
  fi
  if has_size 1m; then
    timed list1m make_list_1m
    list_one list1m
    ns=$(best_ns ours)
    [ -z "$ns" ] || per1m=$(awk -v ns="$ns" -v r="$ROWS_OURS" 'BEGIN { print ns / r }')
    printf '  1,000,000 files: ours / fls -r -p time %s  (rows: ours %s, fls %s)\n' \
      "$(ratio "$ns" "$(best_ns fls)")" "$ROWS_OURS" "$ROWS_FLS"
    target "1,000,000 files: peak memory ours / fls" "$(ratio "$(peak_kb ours)" "$(peak_kb fls)")" "<=" 1.0 \
      "(ours $(mib "$(peak_kb ours)") MiB, fls $(mib "$(peak_kb fls)") MiB)"
    library_line
    show_times ours library fls
  fi
  if [ -n "$per100k" ] && [ -n "$per1m" ]; then
    target "cost per row, 1,000,000 / 100,000 files" "$(ratio "$per1m" "$per100k")" "<=" 1.25 "(linear: 1.00)"
  fi
}

# inode_of IMAGE PATH: the record number fls gives the file.
inode_of() {
  # awk reads to the end: leaving early would fail the pipeline (fls's SIGPIPE).
  fls -r -p "$1" | awk -F'\t' -v p="$2" '$2 == p && !seen { split($1, a, " "); split(a[2], b, "-"); sub(/:$/, "", b[1]); print b[1]; seen = 1 }'
}

# fragments IMAGE INODE: runs of clusters of the file's unnamed $DATA.
fragments() {
  istat "$1" "$2" | awk '
    /^Type: \$DATA \(128-[0-9]+\)   Name: N\/A/ { on = 1; next } /^Type:/ { on = 0 }
    on { for (i = 1; i <= NF; i++) { c = $i + 0; if ($i !~ /^[0-9]+$/ || c == 0) continue; if (c != prev + 1) n++; prev = c } }
    END { print n + 0 }'
}

# extract_one IMAGE PATH LIMIT OP: both tools take the file by its record
# number, as icat does (the time of finding it is the listing's benchmark).
extract_one() {
  local img=$CACHE/$1 path=$2 limit=$3 op=$4 inode ours icat same
  inode=$(inode_of "$img" "$path")
  [ -n "$inode" ] || die "$path is not on $img"
  ours=$WORK/ours/record-$inode icat=$WORK/icat/record-$inode
  rm -rf "$WORK/ours" "$WORK/icat"
  mkdir -p "$WORK/ours" "$WORK/icat"
  cat "$img" >/dev/null
  timing_begin
  prep_ours() { rm -f "$ours"; sync; }
  prep_icat() { rm -f "$icat"; sync; }
  step_ours() { measure ours "$WORK/ours.txt" prep_ours "$DRIVER" extract "$img" --record "$inode" --out "$WORK/ours"; }
  step_icat() { measure icat "$icat" prep_icat icat "$img" "$inode"; }
  round_robin step_ours step_icat
  same=0
  cmp -s "$ours" "$icat" && same=1
  target "$path: ours / icat rate" "$(ratio "$(best_ns icat)" "$(best_ns ours)")" "$op" "$limit" \
    "($(fragments "$img" "$inode") fragments)"
  check "$path: same bytes as icat" "$same"
  show_times ours icat
  show_rates "$icat" ours icat
  rm -rf "$WORK/ours" "$WORK/icat"
}

bench_extract() {
  timed data make_data_volume
  timed frag make_frag_volume
  echo "== NTFS extraction of a 1 GiB file (icat)"
  extract_one data.img contiguous.bin 1.0 ">"
  extract_one frag.img fragmented.bin 1.0 ">"
  extract_one data.img packed/compressed.txt 1.5 ">="
}

# The recovery of every file of a FAT32 volume, as the Recover command walks
# it with the whole root selected, beside The Sleuth Kit's tsk_recover, which
# writes every allocated file of it; the trees must hold the same bytes.
bench_walk() {
  timed walk make_walk_volume
  local img=$CACHE/walk.img same=0 files
  echo "== FAT32 recovery of every file: 20,000 small files and four of 64 MiB (tsk_recover -a)"
  cat "$img" >/dev/null
  timing_begin
  prep_ours() { rm -rf "$WORK/ours"; sync; }
  prep_tsk() { rm -rf "$WORK/tsk"; sync; }
  step_ours() { measure ours "$WORK/walk.txt" prep_ours "$DRIVER" walk "$img" --out "$WORK/ours"; }
  step_tsk() { measure tsk "$WORK/tsk.txt" prep_tsk tsk_recover -a -f fat32 "$img" "$WORK/tsk"; }
  round_robin step_ours step_tsk
  files=$(field files "$WORK/walk.txt")
  diff -rq "$WORK/ours" "$WORK/tsk" >/dev/null 2>&1 && [ "$(field failed "$WORK/walk.txt")" = 0 ] && same=1
  target "ours / tsk_recover -a" "$(ratio "$(best_ns ours)" "$(best_ns tsk)")" "<=" 1.0 \
    "(files: ours ${files:-0}, $(awk '/Files Recovered/ { print $3 }' "$WORK/tsk.txt") tsk_recover)"
  check "every file whole, the same bytes as tsk_recover" "$same"
  show_times ours tsk
  rm -rf "$WORK/ours" "$WORK/tsk"
}

# field NAME FILE: the number after the word NAME in a driver's output.
field() { awk -v n="$1" '{ for (i = 1; i < NF; i++) if ($i == n) { print $(i + 1); exit } }' "$2"; }

# The lookups that every row of a walk makes (a language text through g, a
# setting through each reader) against reading Settings.ini and the language
# file whole as often: a reader that parses the files on every call cannot
# come below 1. The driver times both itself, in turn; the best of the runs.
bench_lookups() {
  echo "== language texts and settings: one lookup of each kind against reading both files whole"
  local r out reading lookup best_reading="" best_lookup=""
  for ((r = 1; r <= RUNS; r++)); do
    out=$WORK/lookups.txt
    if ! "$DRIVER" lookups --timing >"$out" 2>"$WORK/lookups.err"; then
      echo "  ! lookups failed: $(tail -n 1 "$WORK/lookups.err")"
      continue
    fi
    reading=$(field reading "$out") lookup=$(field lookup "$out")
    if [ -z "$best_reading" ] || [ "$reading" -lt "$best_reading" ]; then best_reading=$reading; fi
    if [ -z "$best_lookup" ] || [ "$lookup" -lt "$best_lookup" ]; then best_lookup=$lookup; fi
  done
  target "lookups / reading both files whole" "$(ratio "$best_lookup" "$best_reading")" "<" 1.0 \
    "($(field lookups "$out") lookups of each kind)"
  if [ "$SHOW_TIMES" = 1 ] && [ -n "$best_lookup" ]; then
    printf '    %-12s %s us per lookup of each kind, %s us per reading of both files\n' lookup \
      "$(awk -v ns="$best_lookup" -v n="$(field lookups "$out")" 'BEGIN { printf "%.2f", ns / n / 1000 }')" \
      "$(awk -v ns="$best_reading" -v n="$(field lookups "$out")" 'BEGIN { printf "%.2f", ns / n / 1000 }')"
  fi
}
