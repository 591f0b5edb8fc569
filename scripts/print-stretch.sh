#!/usr/bin/env bash
# How long the real program's window thread is held by the first print or PDF export of a
# process, and what a PDF export of a document costs, in a real (virtual) X11 window: the
# program runs under the window watcher (scripts/perf/window-watch.c), which pings its window
# every 5 ms; the time a ping waits for its answer is the time the window's thread was held.
# While the job starts the watcher also moves the pointer every 10 ms onto the sidebar's Home row
# and off it, each move a hover the window draws, and notes every change that reaches the window's
# pixels or those of a window it opens, the print dialog (DAMAGE): the longest time between two
# such frames is what a person saw stand still.
#   scripts/print-stretch.sh [options]
# Options:
#   --job J        "print": Ctrl+P until the print dialog shows, then Escape; "export": the
#                  document menu's Download as → PDF, the save panel's Save, until the file is
#                  written (default export)
#   --pictures DIR the document holds every picture file of DIR (hard-linked or copied into the
#                  library's assets), each at the page's width; none: a page of text
#   --rounds N     rounds, each a fresh library and a fresh start of the program (default 3)
#   --display N    the X display number to run on (default: the first free from 99 on)
#   --keep DIR     keep the sandboxes, logs, pings and PDF files there
# The command's moment is when its key goes to the window (sent by a small sender of the
# script's own, which notes the time, rather than from before a program that sends it starts).
# Prints for each round and as the median over the rounds: the longest hold from the command
# until its end (the dialog shown, or the file written and a second more), how many pings waited
# more than 100 ms, the longest gap between frames from the command until the dialog shows or the
# file is written, and for an export the time from the save panel's Save until the file is
# written, the file's size and the highest resident memory of the engine's page process.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"

job=export pictures="" rounds=3 display="" keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --job) job=$2; shift 2 ;;
    --pictures) pictures=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    *) echo "print-stretch: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$job" in print|export) ;; *) echo "print-stretch: --job is print or export" >&2; exit 2 ;; esac
[ -z "$pictures" ] || pictures="$(cd "$pictures" && pwd)"

if [ -z "${VELTO_STRETCH_DISPLAY_READY:-}" ]; then
  server=(-a)
  [ -n "$display" ] && server=(-n "$display")
  exec env VELTO_STRETCH_DISPLAY_READY=1 xvfb-run "${server[@]}" -s "-screen 0 1920x1080x24 -br" "$0" \
    --job "$job" --rounds "$rounds" ${pictures:+--pictures "$pictures"} ${keep:+--keep "$keep"}
fi

VELTO_EXE="${VELTO_EXE:-$repo/${VELTO_BUILD_DIR:-build}/app/velto-md}"
[ -x "$VELTO_EXE" ] || { echo "print-stretch: $VELTO_EXE is not built" >&2; exit 1; }
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work="$(cd "$keep" && pwd)"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
cc -O2 -o "$work/window-watch" "$here/perf/window-watch.c" -lX11 -lXdamage
# Sends a key (with Control held, given "ctrl") to a window as xdotool's --window does, and prints
# the system clock's ms as the key goes down: the command's moment, without the time a program
# takes to start before it sends.
cc -O2 -x c -o "$work/send-key" - -lX11 <<'C'
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
static void send(Display* d, Window w, int type, KeyCode code, unsigned state) {
  XKeyEvent e;
  memset(&e, 0, sizeof e);
  e.type = type;
  e.display = d;
  e.window = w;
  e.root = DefaultRootWindow(d);
  e.time = CurrentTime;
  e.x = e.y = e.x_root = e.y_root = 1;
  e.same_screen = True;
  e.state = state;
  e.keycode = code;
  XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, (XEvent*)&e);
}
/* The window may go as the key goes down (a panel that closes on Return). */
static int ignore(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}
int main(int argc, char** argv) {
  Display* d = argc >= 3 ? XOpenDisplay(NULL) : NULL;
  if (!d) return 2;
  XSetErrorHandler(ignore);
  Window w = (Window)strtoul(argv[1], NULL, 0);
  KeyCode key = XKeysymToKeycode(d, XStringToKeysym(argv[2]));
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  int held = argc > 3 && strcmp(argv[3], "ctrl") == 0;
  if (!key) return 2;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (held) send(d, w, KeyPress, ctrl, 0);
  send(d, w, KeyPress, key, held ? ControlMask : 0);
  XFlush(d);
  send(d, w, KeyRelease, key, held ? ControlMask : 0);
  if (held) send(d, w, KeyRelease, ctrl, ControlMask);
  XSync(d, False);
  printf("%lld\n", (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
  return 0;
}
C

# A library of one document, which the window opens: a few paragraphs and, with --pictures,
# every picture of that folder.
make_library() {
  python3 - "$1" "$pictures" <<'PY'
import json, os, shutil, sys
root, folder = sys.argv[1], sys.argv[2]
os.makedirs(f"{root}/docs", exist_ok=True)
os.makedirs(f"{root}/assets", exist_ok=True)
did, start = "00000000-0000-4000-8001-000000000001", 1767225600
body = ["<title>Printed</title>"]
body += [f"<p>Paragraph {i} of the printed document, with a few more words to lay out.</p>" for i in range(20)]
names = sorted(os.listdir(folder)) if folder else []
for name in names:
    src, dest = os.path.join(folder, name), os.path.join(root, "assets", name)
    if not os.path.isfile(src):
        continue
    try:
        os.link(src, dest)
    except OSError:
        shutil.copy(src, dest)
    body += [f'<img src="assets/{name}"/>', f"<p>{name}</p>"]
open(f"{root}/docs/{did}.xml", "w").write("\n".join(body) + "\n")
json.dump({did: {"created": start, "modified": start + 1, "opened": start + 1, "pinned": False,
                 "catalogue_closed": False, "root_order": 1}}, open(f"{root}/index.json", "w"))
json.dump({"format": 2}, open(f"{root}/format.json", "w"))
# The changelog card of a first start would cover the page.
json.dump({"seen_version": "999.0.0", "english": True}, open(f"{root}/preferences.json", "w"))
PY
}

ms() { date +%s%3N; }
fail() {
  echo "print-stretch: round ${round:-?}: $*" >&2
  exit 1
}
# A step that fails (a window gone under xdotool) ends the run with its line, never silently.
trap 'echo "print-stretch: round ${round:-?}: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}
named() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# The highest peak resident size (kB) of the program's page processes so far, given the last and
# the watcher's process: the engine's renderers, started by the program or forked by its zygotes
# (whose command lines still name the zygote).
renderer_peak() {
  local top=$1 program child pid kb
  for program in $(pgrep -P "$2" || true); do
    for child in $(pgrep -P "$program" -x QtWebEngineProc || true); do
      local pids=""
      if grep -qa -- '--type=zygote' "/proc/$child/cmdline" 2>/dev/null; then
        pids=$(pgrep -P "$child" || true)
      elif grep -qa -- '--type=renderer' "/proc/$child/cmdline" 2>/dev/null; then
        pids=$child
      fi
      for pid in $pids; do
        kb=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
        [ "${kb:-0}" -gt "$top" ] && top=$kb
      done
    done
  done
  echo "$top"
}

marks="$work/marks.txt"
: >"$marks"
for round in $(seq 1 "$rounds"); do
  box="$work/round$round"
  rm -rf "$box"
  mkdir -p "$box/home/Downloads" "$box/tmp" "$box/logs" "$box/run"
  chmod 700 "$box/run"
  make_library "$box/library"
  pings="$box/pings.txt"
  probe="$box/probe"  # while it exists the watcher moves the pointer
  HOME="$box/home" TMPDIR="$box/tmp" XDG_RUNTIME_DIR="$box/run" VELTO_MD_HOME="$box/library" \
    VELTO_MD_LOG_DIR="$box/logs" TPX_NOBLINK=1 "$work/window-watch" -P 5 -o "$pings" -F "$box/frames.txt" \
    -M "10:120,67:120,300:$probe" -l 900000 -- "$VELTO_EXE" \
    >"$box/watch.txt" 2>"$box/stderr.txt" &
  watcher=$!
  # The window shown while the library opens goes once the main window has drawn its first
  # frame: the window is picked after that, and must still be there once the program settled.
  wait_until 30 grep -q "first frame" "$box/logs/velto-md.log" || fail "no first frame logged"
  wait_until 30 named '^Velto\.md$' || fail "no window"
  win=$(xdotool search --onlyvisible --name '^Velto\.md$' | tail -n 1)
  sleep 3
  xdotool search --onlyvisible --name '^Velto\.md$' | grep -qx "$win" || fail "the window picked ($win) is gone"
  pdf="$box/home/Downloads/Printed.pdf"
  took=0 size=0 peak=0
  if [ "$job" = print ]; then
    # A click into the page's text gives the window the keyboard.
    xdotool mousemove --window "$win" 700 214 click 1
    sleep 0.5
    touch "$probe"
    sleep 0.3
    t=$("$work/send-key" "$win" p ctrl)
    wait_until 60 named '^Print$' || fail "no print dialog"
    shown=$(ms)
    rm -f "$probe"
    sleep 0.5
    end=$(ms)
    took=$((end - t))
    for dialog in $(xdotool search --onlyvisible --name '^Print$' 2>/dev/null); do
      xdotool key --window "$dialog" Escape 2>/dev/null || true
    done
    sleep 1
  else
    # The document menu (the top bar's "…"), Download as, PDF; then the save panel's Save.
    xdotool mousemove --window "$win" 1148 23 click 1
    sleep 0.6
    xdotool mousemove --window "$win" 1040 294
    sleep 0.6
    xdotool mousemove --window "$win" 900 294
    sleep 0.2
    xdotool mousemove --window "$win" 860 294 click 1
    wait_until 30 named '^Save As$' || fail "no save panel"
    sleep 0.5
    panel=$(xdotool search --onlyvisible --name '^Save As$' | tail -n 1)
    touch "$probe"
    # The panel goes as the key goes down (its release meets no window): the save is seen by
    # the file written, or by the panel still there.
    t=$("$work/send-key" "$panel" Return)
    until [ -s "$pdf" ]; do
      peak=$(renderer_peak "$peak" "$watcher")
      [ $(($(ms) - t)) -lt 5000 ] || ! named '^Save As$' || fail "the save panel did not take Return"
      [ $(($(ms) - t)) -lt 600000 ] || fail "no PDF after 600 s"
      sleep 0.1
    done
    shown=$(ms)
    rm -f "$probe"
    took=$((shown - t))
    size=$(stat -c %s "$pdf")
    sleep 1
    end=$(ms)
  fi
  echo "$round $t $end $took $size $peak $shown" >>"$marks"
  xdotool key --window "$win" ctrl+q 2>/dev/null || true
  wait "$watcher" || true
done

python3 - "$work" "$marks" "$job" <<'PY'
import sys, statistics
work, marks, job = sys.argv[1], sys.argv[2], sys.argv[3]
rows = []
for line in open(marks):
    r, start, end, took, size, peak, shown = line.split()
    held = sorted(h for sent, h in (map(float, l.split()) for l in open(f"{work}/round{r}/pings.txt"))
                  if int(start) <= sent <= int(end))
    # Frames from the command until the dialog's first frame (a modal dialog takes the pointer's
    # hover from the window), or until the file is written and the first one after that: the
    # gaps count from the command; with no frame after, up to the moment the script saw the file.
    lines = [l.split() for l in open(f"{work}/round{r}/frames.txt")]
    every = sorted(float(l[0]) for l in lines)
    dialog = sorted(float(l[0]) for l in lines if len(l) > 1 and float(l[0]) > int(start))
    if job == "print" and dialog:
        # The dialog's first frame ends the hold: what the window shows after it is the dialog.
        frames = [int(start)] + [f for f in every if int(start) < f < dialog[0]] + [dialog[0]]
        seen = frames[1:]
    else:
        seen = [f for f in every if int(start) < f <= int(shown)]
        after = [f for f in every if int(shown) < f <= int(shown) + 1000]
        frames = [int(start)] + seen + [after[0] if after else int(shown)]
    gap = max(b - a for a, b in zip(frames, frames[1:]))
    rows.append((r, held[-1] if held else 0.0, sum(h > 100 for h in held), gap, len(seen), int(took),
                 int(size), int(peak)))
head = f"{'round':>6} {'longest ms':>11} {'over 100 ms':>12} {'frame gap ms':>13} {'frames':>7}"
if job == "export":
    head += f" {'export ms':>10} {'PDF MB':>8} {'page process MB':>16}"
print(head)
def line(name, v):
    s = f"{name:>6} {v[0]:11.1f} {v[1]:12.0f} {v[2]:13.1f} {v[3]:7.0f}"
    if job == "export":
        s += f" {v[4]:10.0f} {v[5] / 1e6:8.1f} {v[6] / 1024:16.0f}"
    return s
for r, *v in rows:
    print(line(r, v))
print(line("median", [statistics.median(x[i] for x in rows) for i in range(1, 8)]))
PY
