#!/usr/bin/env bash
# Start-up and memory of the real program in a real X window, against a peer if asked: each
# round starts every program once, as a fresh process with a fresh home, alternating which
# goes first, and times exec -> window mapped -> first painted frame (the window's pixels,
# watched through the DAMAGE extension) -> settled (no change for 1.5 s, and for our program no
# more than a tenth of a core's work in any 50 ms of it: what it reads on other threads may change
# the window later; cherrytree keeps a core busy at rest, so a peer is judged by its pixels; no
# caret blinks, ours nor a GTK peer's), then reads the proportional set size
# 3 s after start (not before half a second after the first painted frame). Prints each
# start and then the medians, and the peer's ratios.
#   scripts/start-memory.sh [-n rounds] [-p peer] [-c case ...] [-s smaps folder] [-t cpus] [-d display]
#     -n  rounds (default 7)
#     -p  a peer program to start the same way, with the same case's input where it has one
#         (cherrytree: nothing for "guide", a file of 10,000 nodes for "large"); install it
#         from Debian for the measurement only, it is not a dependency
#     -c  cases: guide (the library a first start seeds), large (10,000 short documents),
#         doc (10,000 documents and a 10,000-block document, which the program opens at
#         start); default: guide large doc
#     -s  keep a copy of /proc/PID/smaps of each start there (scripts/perf/smaps-breakdown.py
#         reads them)
#     -t  pin every program to these CPUs (taskset list, e.g. 2,3)
#     -d  the X display number to start the virtual display on (default: the first free one)
# The program is $VELTO_EXE (default build/app/velto-md); the library generator is
# $MAKE_LIBRARY (default build/bench/make_library).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
build="$repo/${VELTO_BUILD_DIR:-build}"
exe="${VELTO_EXE:-$build/app/velto-md}"
make_library="${MAKE_LIBRARY:-$build/bench/make_library}"

rounds=7 peer="" smaps="" cpus="" display="" cases=()
while getopts "n:p:c:s:t:d:" opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    p) peer=$OPTARG ;;
    c) cases+=("$OPTARG") ;;
    s) smaps=$OPTARG ;;
    t) cpus=$OPTARG ;;
    d) display=$OPTARG ;;
    *) sed -n '2,21p' "$0" >&2; exit 2 ;;
  esac
done
((${#cases[@]})) || cases=(guide large doc)
for f in "$exe" "$make_library"; do
  [ -x "$f" ] || { echo "start-memory: $f is not built" >&2; exit 1; }
done
if [ -n "$peer" ] && ! command -v "$peer" >/dev/null; then
  echo "start-memory: the peer $peer is not installed" >&2
  exit 1
fi
[ -z "$smaps" ] || mkdir -p "$smaps"

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/window-watch" "$here/perf/window-watch.c" -lX11 -lXdamage

# A display of our own with a plain black root, so an empty window reads as blank.
if [ -n "$display" ]; then
  Xvfb ":$display" -br -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
  echo "$display" >"$work/display"
else
  Xvfb -displayfd 3 -br -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
fi
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "start-memory: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# The inputs of each case.
libraries="$work/libraries"
mkdir -p "$libraries"
for c in "${cases[@]}"; do
  case $c in
    guide)
      # The first start seeds the guide library; it is not measured.
      mkdir -p "$work/seed/home" "$work/seed/tmp"
      HOME="$work/seed/home" TMPDIR="$work/seed/tmp" VELTO_MD_HOME="$libraries/guide" \
        VELTO_MD_LOG_DIR="$work/seed/logs" "$work/window-watch" -p 0 -q 300 -- "$exe" >/dev/null 2>&1 || true
      ;;
    large) "$make_library" "$libraries/large" 10000 ;;
    doc) "$make_library" "$libraries/doc" 10000 10000 ;;
    *) echo "start-memory: no case named $c" >&2; exit 2 ;;
  esac
done
if [ "$peer" = cherrytree ]; then
  python3 - "$work/peer-large.ctd" <<'EOF'
import sys
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<cherrytree>\n')
    for i in range(10000):
        f.write(f'<node name="Document {i}" unique_id="{i + 1}" prog_lang="custom-colors" tags="" readonly="0" '
                f'custom_icon_id="0" is_bold="0" foreground="" ts_creation="0" ts_lastsave="0">'
                f'<rich_text>Some text of document {i}.</rich_text></node>\n')
    f.write('</cherrytree>\n')
EOF
fi

# One start: prints "mapped painted settled pss_kb" (-1 where nothing was seen).
start_one() {
  local program=$1 case=$2 round=$3
  local sandbox="$work/run"
  rm -rf "$sandbox"
  mkdir -p "$sandbox/home/.config/gtk-3.0" "$sandbox/tmp"
  # A blinking caret would never let a window settle.
  printf '[Settings]\ngtk-cursor-blink=false\n' >"$sandbox/home/.config/gtk-3.0/settings.ini"
  local keep=()
  [ -z "$smaps" ] || keep=(-s "$smaps/$program-$case-$round.smaps")
  local pin=()
  [ -z "$cpus" ] || pin=(taskset -c "$cpus")
  local cmd busy=()
  if [ "$program" = velto-md ]; then
    busy=(-b 10)
    cmd=(env VELTO_MD_HOME="$libraries/$case" VELTO_MD_LOG_DIR="$sandbox/logs" TPX_NOBLINK=1 "$exe")
  else
    cmd=("$peer")
    if [ "$case" = large ] && [ -f "$work/peer-large.ctd" ]; then cmd+=("$work/peer-large.ctd"); fi
  fi
  HOME="$sandbox/home" TMPDIR="$sandbox/tmp" XDG_CONFIG_HOME="$sandbox/home/.config" \
    XDG_CACHE_HOME="$sandbox/home/.cache" XDG_DATA_HOME="$sandbox/home/.local/share" NO_AT_BRIDGE=1 \
    "$work/window-watch" -p 3000 "${busy[@]}" "${keep[@]}" -- "${pin[@]}" "${cmd[@]}" 2>/dev/null | tail -n 1 || true
}

results="$work/results"
: >"$results"
programs=(velto-md)
[ -z "$peer" ] || programs+=("$peer")
printf '%-10s %-6s %5s %9s %9s %9s %8s\n' program case round mapped painted settled "PSS MB"
for round in $(seq "$rounds"); do
  for c in "${cases[@]}"; do
    order=("${programs[@]}")
    if ((round % 2 == 0)) && ((${#programs[@]} > 1)); then order=("${programs[1]}" "${programs[0]}"); fi
    for p in "${order[@]}"; do
      # The peer has nothing of the 10,000-block document.
      [ "$p" = velto-md ] || [ "$c" != doc ] || continue
      read -r mapped painted settled pss < <(start_one "$p" "$c" "$round")
      printf '%-10s %-6s %5s %9s %9s %9s %8s\n' "$p" "$c" "$round" "$mapped" "$painted" "$settled" \
        "$(awk -v k="$pss" 'BEGIN { printf "%.1f", k / 1024 }')"
      echo "$p $c $mapped $painted $settled $pss" >>"$results"
    done
  done
done

echo
echo "medians (ms; PSS in MB)"
python3 - "$results" "$peer" <<'EOF'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
peer = sys.argv[2]
def med(p, c, i):
    v = [float(r[i]) for r in rows if r[0] == p and r[1] == c and float(r[i]) >= 0]
    return statistics.median(v) if v else None
fmt = lambda v: "-" if v is None else f"{v:.0f}"
print(f"{'program':<10} {'case':<6} {'mapped':>8} {'painted':>8} {'settled':>8} {'PSS':>7}")
for c in dict.fromkeys(r[1] for r in rows):
    for p in dict.fromkeys(r[0] for r in rows if r[1] == c):
        pss = med(p, c, 5)
        print(f"{p:<10} {c:<6} {fmt(med(p, c, 2)):>8} {fmt(med(p, c, 3)):>8} {fmt(med(p, c, 4)):>8} "
              f"{'-' if pss is None else f'{pss / 1024:.1f}':>7}")
    if peer and any(r[0] == peer and r[1] == c for r in rows):
        ratio = lambda i: (lambda a, b: "-" if a is None or not b else f"{a / b:.2f}")(med("velto-md", c, i), med(peer, c, i))
        print(f"{'ratio':<10} {c:<6} {ratio(2):>8} {ratio(3):>8} {ratio(4):>8} {ratio(5):>7}")
EOF
