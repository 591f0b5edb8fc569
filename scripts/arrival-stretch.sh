#!/usr/bin/env bash
# How long the real program's window thread is held while a large document arrives, on its
# first click, and on the first new folder after a save; and its memory after saves. In a real
# (virtual) X11 window, under the window watcher (scripts/perf/window-watch.c), which pings the
# window every 5 ms (the time a ping waits for its answer is the time the window's thread was
# held) and, while a hold is looked for, moves the pointer to and fro between two paragraphs
# every 10 ms, each move a hover the window draws: the longest time between two frames is how
# long the window stood still. The watcher's own pixel reads count in neither.
#   scripts/arrival-stretch.sh [options]
# Options:
#   --rounds N      rounds, each a fresh library and a fresh start (default 5)
#   --paragraphs N  paragraphs of the document, every 50th a heading (default 560000: about
#                   55 MB as a file)
#   --saves LIST    after how many saves the resident memory is read, ascending (default
#                   "3 9 18"); each save is a letter typed and Ctrl+S
#   --peer CMD      also start CMD (cherrytree) on the same text in its own format, in
#                   alternating order, and time its window's holds the same way (a click while
#                   it loads, the first click after)
#   --display N     the X display number to run on (default: the first free from 99 on)
#   --cpus LIST     run the display, the watcher and the programs on these cores (taskset)
#   --keep DIR      keep the sandboxes, logs and pings there
# Prints, per program, the medians over the rounds and the worst round of: the longest hold
# from the first frame until the whole document is in (a click made right after the first
# frame included), the longest hold of the first click after that, of a new folder made
# right after a save (ours only), and the resident memory after each number of saves, with
# the file's size and memory / file.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"

rounds=5 paragraphs=560000 saves="3 9 18" peer="" display="" cpus="" keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --paragraphs) paragraphs=$2; shift 2 ;;
    --saves) saves=$2; shift 2 ;;
    --peer) peer=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    *) echo "arrival-stretch: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ -z "${VELTO_ARRIVAL_DISPLAY_READY:-}" ]; then
  pin=()
  [ -n "$cpus" ] && pin=(taskset -c "$cpus")
  server=(-a)
  [ -n "$display" ] && server=(-n "$display")
  exec env VELTO_ARRIVAL_DISPLAY_READY=1 "${pin[@]}" xvfb-run "${server[@]}" -s "-screen 0 1920x1080x24 -br" "$0" \
    --rounds "$rounds" --paragraphs "$paragraphs" --saves "$saves" ${peer:+--peer "$peer"} ${keep:+--keep "$keep"}
fi

VELTO_EXE="${VELTO_EXE:-$repo/${VELTO_BUILD_DIR:-build}/app/velto-md}"
[ -x "$VELTO_EXE" ] || { echo "arrival-stretch: $VELTO_EXE is not built" >&2; exit 1; }
if [ -n "$peer" ] && ! command -v "$peer" >/dev/null; then
  echo "arrival-stretch: no program $peer" >&2
  exit 1
fi
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work="$(cd "$keep" && pwd)"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
cc -O2 -o "$work/window-watch" "$here/perf/window-watch.c" -lX11 -lXdamage

doc_id=00000000-0000-4000-9000-000000000000
# The document, in our format or the peer's: the same paragraphs.
write_document() {
  python3 - "$1" "$2" "$paragraphs" <<'PY'
import sys
from xml.sax.saxutils import escape
kind, path, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
def text(i):
    return f"Paragraph {i} with enough words to wrap once the page is narrow, and some more of them."
out = []
if kind == "native":
    out.append("<title>Arrival</title>\n")
    for i in range(n):
        tag = "h2" if i % 50 == 0 else "p"
        out.append(f"<{tag}>{escape(text(i))}</{tag}>\n")
else:
    out.append('<?xml version="1.0" encoding="UTF-8"?>\n<cherrytree>\n<node name="Arrival" unique_id="1" '
               'prog_lang="custom-colors" tags="" readonly="0" custom_icon_id="0" is_bold="0" '
               'foreground="" ts_creation="0" ts_lastsave="0">')
    for i in range(n):
        scale = ' scale="h2"' if i % 50 == 0 else ""
        out.append(f"<rich_text{scale}>{escape(text(i))}\n</rich_text>")
    out.append("</node>\n</cherrytree>\n")
open(path, "w").write("".join(out))
PY
}
# A library holding the document alone, the newest record, which the window opens at start.
make_library() {
  mkdir -p "$1/docs"
  cp "$work/doc.xml" "$1/docs/$doc_id.xml"
  python3 - "$1" "$doc_id" <<'PY'
import json, sys
root, did = sys.argv[1], sys.argv[2]
start = 1767225600
json.dump({did: {"created": start, "modified": start + 1, "pinned": False, "opened": 0,
                 "catalogue_closed": False, "root_order": 1}}, open(f"{root}/index.json", "w"))
json.dump({"format": 2}, open(f"{root}/format.json", "w"))
# The changelog card of a first start would cover the page.
json.dump({"seen_version": "999.0.0", "english": True}, open(f"{root}/preferences.json", "w"))
PY
}
write_document native "$work/doc.xml"
[ -n "$peer" ] && write_document cherrytree "$work/doc.ctd"
file_mb=$(python3 -c "import os,sys; print(f'{os.path.getsize(sys.argv[1]) / 1e6:.1f}')" "$work/doc.xml")

ms() { date +%s%3N; }
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}
window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1; }
has_window() { [ -n "$(window_of "$1")" ]; }
one_window() { [ "$(xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l)" = 1 ]; }
mtime() { stat -c %Y.%y "$1" 2>/dev/null || true; }
changed_since() { [ "$(mtime "$1")" != "$2" ]; }
rss_mb() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
# The program the watcher started.
child_of() { pgrep -P "$1" | head -n 1; }
# A point of the window at fractions of its size.
at() {
  local w=$1 fx=$2 fy=$3
  eval "$(xdotool getwindowgeometry --shell "$w")"
  echo "$(python3 -c "print(int($WIDTH * $fx), int($HEIGHT * $fy))")"
}

marks="$work/marks.txt"
: >"$marks"

run_velto() {
  local round=$1 box="$work/velto$1"
  rm -rf "$box"
  mkdir -p "$box/home" "$box/tmp" "$box/logs" "$box/run"
  chmod 700 "$box/run"
  make_library "$box/library"
  local file="$box/library/docs/$doc_id.xml" pings="$box/pings.txt"
  HOME="$box/home" TMPDIR="$box/tmp" XDG_RUNTIME_DIR="$box/run" VELTO_MD_HOME="$box/library" \
    VELTO_MD_LOG_DIR="$box/logs" TPX_NOBLINK=1 "$work/window-watch" -P 5 -o "$pings" -l 900000 \
    -F "$box/frames.txt" -M "10:$MOVE_A:$MOVE_B:$box/move" -- "$VELTO_EXE" >"$box/watch.txt" 2>"$box/stderr.txt" &
  local watcher=$!
  wait_until 60 has_window '^Velto\.md$' || { echo "arrival-stretch: no window" >&2; exit 1; }
  local win pid
  pid=$(child_of "$watcher")
  wait_until 60 grep -q "first frame" "$box/logs/velto-md.log"
  # Picked once the first frame is drawn: the small window shown while the library opens has
  # the same name and goes then.
  wait_until 10 one_window '^Velto\.md$' || true
  win=$(window_of '^Velto\.md$')
  # The pointer goes to and fro between two paragraphs of the start from now on, each move a
  # hover the window draws; a click where it is while the whole arrives, then the arrival.
  local t
  touch "$box/move"
  sleep 0.3
  t=$(ms)
  xdotool click 1
  sleep 8
  echo "velto-md $round arrival $t $(ms)" >>"$marks"
  # The first click after it.
  t=$(ms)
  xdotool click 1
  sleep 1.5
  echo "velto-md $round first_click $t $(ms)" >>"$marks"
  rm -f "$box/move"
  # Saves: a letter and Ctrl+S, each waited for on the file.
  local n=0 last
  last=${saves##* }
  while [ "$n" -lt "$last" ]; do
    n=$((n + 1))
    local before
    before=$(mtime "$file")
    xdotool type --window "$win" a
    xdotool key --window "$win" ctrl+s
    # A file's time has a second's grain here: two saves in one second look alike.
    wait_until 120 changed_since "$file" "$before" || { echo "arrival-stretch: save $n not seen" >&2; exit 1; }
    sleep 1.1
    if [[ " $saves " == *" $n "* ]]; then
      sleep 2
      echo "velto-md $round rss_$n $(rss_mb "$pid")" >>"$marks"
    fi
  done
  # A new folder right after one more save (the sidebar's button beside the library's title).
  local before
  before=$(mtime "$file")
  xdotool type --window "$win" a
  xdotool key --window "$win" ctrl+s
  wait_until 120 changed_since "$file" "$before" || true
  xdotool mousemove --window "$win" "$FOLDER_X" "$FOLDER_Y"
  sleep 0.3
  t=$(ms)
  xdotool click 1
  touch "$box/move"
  sleep 3
  echo "velto-md $round new_folder $t $(ms)" >>"$marks"
  rm -f "$box/move"
  xdotool key --window "$win" Escape ctrl+q 2>/dev/null || true
  wait "$watcher" || true
}

run_peer() {
  local round=$1 box="$work/peer$1"
  rm -rf "$box"
  mkdir -p "$box/home/.config/gtk-3.0" "$box/tmp" "$box/run"
  chmod 700 "$box/run"
  printf '[Settings]\ngtk-cursor-blink=false\n' >"$box/home/.config/gtk-3.0/settings.ini"
  cp "$work/doc.ctd" "$box/doc.ctd"
  local pings="$box/pings.txt" t0
  t0=$(ms)
  HOME="$box/home" TMPDIR="$box/tmp" XDG_RUNTIME_DIR="$box/run" "$work/window-watch" -P 5 -o "$pings" -l 900000 \
    -F "$box/frames.txt" -- "$peer" "$box/doc.ctd" >"$box/watch.txt" 2>"$box/stderr.txt" &
  local watcher=$!
  wait_until 120 has_window 'doc' || { echo "arrival-stretch: no peer window" >&2; exit 1; }
  local win t
  win=$(window_of 'doc')
  t=$(ms)
  xdotool mousemove --window "$win" $(at "$win" 0.55 0.35) click 1
  # The peer shows its text only once it has read it all: its pings tell when it is free again.
  sleep 20
  echo "$(basename "$peer") $round arrival $t $(ms)" >>"$marks"
  xdotool mousemove --window "$win" $(at "$win" 0.6 0.5)
  sleep 0.5
  t=$(ms)
  xdotool click 1
  sleep 1.5
  echo "$(basename "$peer") $round first_click $t $(ms)" >>"$marks"
  xdotool key --window "$win" ctrl+q 2>/dev/null || true
  sleep 1
  kill "$(child_of "$watcher")" 2>/dev/null || true
  wait "$watcher" || true
}

# Two points of the first paragraphs, in the window as it first shows (1280 x 800).
MOVE_A=704,290
MOVE_B=704,350
# The sidebar's new-folder button, as the window first shows it.
FOLDER_X=${FOLDER_X:-227}
FOLDER_Y=${FOLDER_Y:-106}
echo "arrival-stretch: $rounds rounds, a document of $paragraphs paragraphs ($file_mb MB); $VELTO_EXE${peer:+ and $peer}"
for round in $(seq 1 "$rounds"); do
  order=(velto peer)
  [ $((round % 2)) = 0 ] && order=(peer velto)
  for who in "${order[@]}"; do
    if [ "$who" = velto ]; then
      run_velto "$round"
    elif [ -n "$peer" ]; then
      run_peer "$round"
    fi
  done
  echo "  round $round done (load $(cut -d' ' -f1-3 /proc/loadavg))"
done

python3 - "$work" "$marks" "$file_mb" <<'PY'
import sys, statistics
work, marks, file_mb = sys.argv[1], sys.argv[2], float(sys.argv[3])
rows = [l.split() for l in open(marks)]
def pings(name, r):
    box = "velto" if name == "velto-md" else "peer"
    return [tuple(map(float, l.split())) for l in open(f"{work}/{box}{r}/pings.txt")]
def frames(name, r):
    box = "velto" if name == "velto-md" else "peer"
    try:
        # A line may name the later window (a dialog) whose frame it was.
        return [float(l.split()[0]) for l in open(f"{work}/{box}{r}/frames.txt")]
    except OSError:
        return []
held, gaps, rss = {}, {}, {}
for row in rows:
    name, r, what = row[:3]
    if what.startswith("rss_"):
        rss.setdefault((name, what), []).append(float(row[3]))
        continue
    start, end = int(row[3]), int(row[4])
    h = [x for sent, x in pings(name, r) if start <= sent <= end]
    if h:
        held.setdefault((name, what), []).append(max(h))
    # While the pointer moves every frame is a hover drawn: the longest time without one.
    f = [start] + [x for x in frames(name, r) if start <= x <= end]
    if len(f) > 1:
        gaps.setdefault((name, what), []).append(max(b - a for a, b in zip(f, f[1:])))
names = sorted({k[0] for k in list(held) + list(gaps)}, key=lambda n: n != "velto-md")
for title, got in [("longest ping wait, ms", held), ("longest time without a frame, ms", gaps)]:
    print(f"{title:<34}" + "".join(f"{n + ' median':>18}{'worst':>8}" for n in names))
    for what in ["arrival", "first_click", "new_folder"]:
        cells = ""
        for n in names:
            v = got.get((n, what))
            cells += f"{statistics.median(v):18.1f}{max(v):8.1f}" if v else f"{'-':>18}{'-':>8}"
        print(f"{what:<34}{cells}")
print(f"\nresident memory, MB (file {file_mb} MB)")
for (n, what), v in sorted(rss.items(), key=lambda kv: int(kv[0][1][4:])):
    m = statistics.median(v)
    print(f"{n} after {what[4:]} saves: median {m:.0f} (max {max(v):.0f}), {m / file_mb:.1f}x the file")
PY
