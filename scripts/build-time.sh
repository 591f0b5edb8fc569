#!/usr/bin/env bash
# Measures how long the committed checkout takes to build and test from clean.
#   scripts/build-time.sh [jobs] [--keep]
# Clones HEAD into a temporary folder and runs there what ./test.sh runs, with <jobs> jobs
# (default 2) and ccache off: scripts/setup.sh (configure and build), the fuzz targets' replay
# (scripts/fuzz.sh --replay: their clang build and one run over the inputs) and ctest with as
# many jobs; then touches one core source file and times the rebuild. Unless the process is already limited to
# that many cores it runs on the first <jobs> of them, so "2" measures a 2-core machine.
# Uncommitted changes are not measured. --keep leaves the folder in place.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
jobs=2
keep=0
for a in "$@"; do
  case $a in
    --keep) keep=1 ;;
    '' | *[!0-9]*) echo "usage: scripts/build-time.sh [jobs] [--keep]" >&2; exit 2 ;;
    *) jobs=$a ;;
  esac
done
((jobs > 0)) || { echo "build-time: jobs must be at least 1" >&2; exit 2; }

allowed=$(taskset -cp $$ | sed 's/.*: //')
cpus=()
for r in ${allowed//,/ }; do
  if [[ $r == *-* ]]; then cpus+=($(seq "${r%-*}" "${r#*-}")); else cpus+=("$r"); fi
done
if ((${#cpus[@]} > jobs)) && [ -z "${BUILD_TIME_PINNED:-}" ]; then
  pin=$(IFS=,; echo "${cpus[*]:0:jobs}")
  BUILD_TIME_PINNED=1 exec taskset -c "$pin" "$0" "$@"
fi

work=$(mktemp -d /tmp/velto-build-time.XXXXXX)
if ((keep)); then trap 'echo "build-time: kept $work"' EXIT; else trap 'rm -rf "$work"' EXIT; fi
git clone -q "$src" "$work/src"
cd "$work/src"
# Test data that setup.sh fetches rather than the repository holding it.
data=core/tests/data/markdown/commonmark-spec
[ -d "$src/$data" ] && cp -r "$src/$data" "$data"

export CCACHE_DISABLE=1 VELTO_JOBS=$jobs QT_QPA_PLATFORM=offscreen
TIMEFORMAT='%R %U %S'
log=$work/log
# timed <name> command...: runs the command with its output in the log; <name>_wall and
# <name>_cpu hold its wall-clock and CPU seconds.
timed() {
  local name=$1 rc=0 wall user sys
  shift
  { time "$@" >>"$log" 2>&1; } 2>"$work/time" || rc=$?
  read -r wall user sys <"$work/time"
  printf -v "${name}_wall" %s "$wall"
  printf -v "${name}_cpu" %s "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"
  if ((rc)); then
    echo "build-time: $name failed; the end of the log:" >&2
    tail -30 "$log" >&2
    exit 1
  fi
}

echo "build-time: $(git log -1 --format='%h %s' | cut -c1-70)"
echo "build-time: $jobs jobs on cpus $(taskset -cp $$ | sed 's/.*: //'), ccache off, load $(cut -d' ' -f1-3 /proc/loadavg)"
timed build scripts/setup.sh
steps=$(($(wc -l <build/.ninja_log) - 1))
timed replay scripts/fuzz.sh --replay
replay_steps=$(($(wc -l <build-fuzz-replay/.ninja_log) - 1))
timed tests ctest --test-dir build -j "$jobs" --output-on-failure
touched=core/src/model/model.cpp
touch "$touched"
timed rebuild cmake --build build -j "$jobs"

# CPU seconds change little with the machine's load, wall-clock seconds a lot: compare those
# on a busy machine.
awk -v b="$build_wall" -v c="$build_cpu" -v n="$steps" -v t="$tests_wall" -v tc="$tests_cpu" -v j="$jobs" \
    -v f_="$replay_wall" -v fc="$replay_cpu" -v fn="$replay_steps" \
    -v r="$rebuild_wall" -v rc="$rebuild_cpu" -v f="$touched" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
    -v res="$(grep -E 'tests passed|tests failed' "$log" | tail -1)" 'BEGIN {
  printf "clean build (setup.sh): %6.0f s  (%d steps, %.0f CPU-s)\n", b, n, c
  printf "fuzz replay (build+run):%6.0f s  (%d steps, %.0f CPU-s)\n", f_, fn, fc
  printf "tests (ctest -j %d):    %6.0f s  (%.0f CPU-s; %s)\n", j, t, tc, res
  printf "all of ./test.sh:       %6.0f s  (%.1f min)\n", b + f_ + t, (b + f_ + t) / 60
  # On a machine others load too the wall-clock figures stretch; the CPU seconds spread over the
  # jobs give what a quiet machine with that many cores takes at least.
  printf "quiet estimate:         %6.0f s  (%.1f min: CPU-s of build, replay and tests / %d)\n", (c + fc + tc) / j, (c + fc + tc) / j / 60, j
  printf "rebuild after touching %s: %.1f s (%.1f CPU-s)\n", f, r, rc
  printf "load at the end: %s\n", load
}'
echo
echo "Slowest build steps (seconds, one job each):"
# sed reads all of its input: head would leave sort writing into a closed pipe, a failure under
# pipefail that ended the script before the figures were printed.
awk -F'\t' 'FNR > 1 && !seen[FILENAME, $4]++ {
  printf "%8.1f  %s%s\n", ($2 - $1) / 1000, FILENAME ~ /fuzz/ ? "(replay) " : "", $4 }' build/.ninja_log build-fuzz-replay/.ninja_log |
  sort -rn | sed -n 1,12p
echo
# Seconds each build ran with fewer steps than jobs: cores a better order of the steps could fill.
# A step with several outputs has one line per output, all with the same times.
echo "Seconds with fewer steps running than jobs:"
for f in build/.ninja_log build-fuzz-replay/.ninja_log; do
  awk -F'\t' 'FNR > 1 && !seen[$1, $2]++ { print $1, 1; print $2, -1 }' "$f" | sort -n -k1,1 -k2,2 |
    awk -v j="$jobs" -v name="${f%%/*}" '{
        if (NR > 1 && run < j) idle[run] += ($1 - last) / 1000
        run += $2; last = $1 }
      END {
        printf "  %-18s", name
        for (k = 0; k < j; k++) printf "  %d running: %4.0f s", k, idle[k]
        printf "\n" }'
done
echo
