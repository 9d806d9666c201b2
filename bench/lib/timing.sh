# shellcheck shell=bash
# Timing of our driver and the peer tools, round-robin, and the ratios and
# verdicts printed from it. Sourced by bench/run.sh.
#
# Every command runs RUNS times; within a run the commands of one target go in
# turn (round-robin), so a slow spell of the machine hits them all alike. A
# command's time is its best run, its memory the largest peak of its runs.

TIMES=""

# timing_begin: forget the timings of the previous target.
timing_begin() {
  TIMES=$WORK/times
  rm -rf "$TIMES"
  mkdir -p "$TIMES"
}

# measure NAME OUT PREP COMMAND...: PREP (a function name or ":") runs
# untimed first; COMMAND's standard output goes to OUT. Its wall time (ns) and
# peak memory (KiB) are added to $TIMES/NAME. A failed run is said, counted
# in $TIMES/NAME.failed and left out of the times.
measure() {
  local name=$1 out=$2 prep=$3 t0 t1
  shift 3
  "$prep"
  t0=$(date +%s%N)
  if ! /usr/bin/time -f %M -o "$TIMES/$name.mem" "$@" </dev/null >"$out" 2>"$TIMES/$name.err"; then
    echo "  ! $name failed: $(grep -v '^Command exited' "$TIMES/$name.err" | tail -n 1)"
    echo >>"$TIMES/$name.failed"
    return 0
  fi
  t1=$(date +%s%N)
  echo "$((t1 - t0)) $(tail -n 1 "$TIMES/$name.mem")" >>"$TIMES/$name"
}

# round_robin STEP...: runs each STEP function in turn, RUNS times.
round_robin() {
  local r step
  for ((r = 1; r <= RUNS; r++)); do
    for step in "$@"; do "$step"; done
  done
}

# The best time and the largest peak of NAME's runs; empty when none succeeded.
best_ns() { if [ -f "$TIMES/$1" ]; then sort -n "$TIMES/$1" | head -n 1 | cut -d' ' -f1; fi; }
peak_kb() { if [ -f "$TIMES/$1" ]; then cut -d' ' -f2 "$TIMES/$1" | sort -n | tail -n 1; fi; }
# failures NAME: how many runs of NAME failed.
failures() { if [ -f "$TIMES/$1.failed" ]; then wc -l <"$TIMES/$1.failed"; else echo 0; fi; }

# ratio A B: A / B with two decimals; "n/a" when either is missing.
ratio() {
  if [ -z "$1" ] || [ -z "$2" ]; then
    echo n/a
  else
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
  fi
}

# judge VALUE OP LIMIT: VERDICT := PASS or FAIL for VALUE <= / >= / < / > / =
# LIMIT, counted in PASSED or FAILED.
judge() {
  if [ "$1" != n/a ] && awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN {
      ok = (op == "<=") ? v <= l : (op == ">=") ? v >= l : (op == "<") ? v < l : (op == ">") ? v > l : v == l
      exit !ok }'; then
    VERDICT=PASS
    PASSED=$((PASSED + 1))
  else
    VERDICT=FAIL
    FAILED=$((FAILED + 1))
  fi
}

# target TEXT VALUE OP LIMIT [DETAIL]: one line of the report.
target() {
  judge "$2" "$3" "$4"
  printf '  %-48s %6s  (target %s %s)  %s%s\n' "$1" "$2" "$3" "$4" "$VERDICT" "${5:+  $5}"
}

# check TEXT OK [DETAIL]: a yes/no target (OK is 1 for yes).
check() {
  judge "${2:-0}" "=" 1
  printf '  %-48s %6s  %s%s\n' "$1" "" "$VERDICT" "${3:+  $3}"
}

# seconds NAME: the best time of NAME, for --times only.
seconds() { awk -v ns="$(best_ns "$1")" 'BEGIN { printf "%.3f s", ns / 1e9 }'; }

show_times() {
  [ "$SHOW_TIMES" = 1 ] || return 0
  local name
  for name in "$@"; do
    [ -n "$(best_ns "$name")" ] || continue
    printf '    %-12s best %s, peak %s KiB\n' "$name" "$(seconds "$name")" "$(peak_kb "$name")"
  done
}

# show_rates FILE NAME...: for --times, the rate of each NAME over FILE's size.
show_rates() {
  [ "$SHOW_TIMES" = 1 ] || return 0
  local bytes name
  bytes=$(stat -c %s "$1")
  shift
  for name in "$@"; do
    [ -n "$(best_ns "$name")" ] || continue
    printf '    %-12s %s GB/s over %s bytes\n' "$name" \
      "$(awk -v b="$bytes" -v ns="$(best_ns "$name")" 'BEGIN { printf "%.2f", b / ns }')" "$bytes"
  done
}
