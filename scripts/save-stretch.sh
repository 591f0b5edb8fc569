#!/usr/bin/env bash
# How long a save leaves the file it replaces unguarded: the time between the save's last look
# at the file (after the new text is written and on the device) and the rename that replaces
# it, for a 52 MB native document (bench_store's BM_SaveNative52MB), read from the system calls
# the save makes as strace times them (strace's own cost included: an upper bound).
#   scripts/save-stretch.sh [build dir]        (default: build)
# Prints each save's stretch in microseconds (the first six back to back, the text compared; the
# next six 2.1 s apart, the file's times deciding), then the longest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
bench="$build/bench/bench_core"
[ -x "$bench" ] || { echo "save-stretch: no $bench (build the benchmarks)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
TMPDIR="$work" strace -f --seccomp-bpf -ttt -e trace=newfstatat,statx,renameat,renameat2 -o "$work/trace" \
  "$bench" store --benchmark_filter='BM_SaveNative52MB' >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
# The last look at "<id>.xml" (without following a link) and the rename of its temporary file
# onto it, in the same thread.
awk '
  { if ($1 ~ /\./) { who = "-"; t = $1 } else { who = $1; t = $2 } }
  /newfstatat\(.*\.xml", .*AT_SYMLINK_NOFOLLOW\) = 0/ && !/\.tmp"/ { look[who] = t }
  /rename.*\.xml\.[0-9a-f-]+\.tmp", .*\.xml"/ && (who in look) {
    us = (t - look[who]) * 1e6; printf "save %d: %.0f us\n", ++n, us; if (us > max) max = us; delete look[who]
  }
  END { if (n == 0) { print "save-stretch: no save seen" > "/dev/stderr"; exit 1 } printf "longest: %.0f us over %d saves\n", max, n }
' "$work/trace"
