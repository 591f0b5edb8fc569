# Helpers for the shots of scripts/screens.sh (sourced; the shot runs with `set -euo pipefail`).

# A fresh sandbox: its own HOME, temporary folder (and so its own single-instance socket),
# log folder and library root, seeded with the guides on first start.
sandbox() {
  mkdir -p "$1/home" "$1/tmp" "$1/logs"
  export HOME="$1/home" TMPDIR="$1/tmp" XDG_STATE_HOME="$1/home/.state"
  export VELTO_MD_LOG_DIR="$1/logs" VELTO_MD_HOME="$1/library"
  export LOG="$1/logs/velto-md.log"
  APP_PIDS=()
}

fail() {
  echo "  $*" >&2
  [ -s "$LOG.stderr" ] && sed 's/^/  | /' "$LOG.stderr" >&2
  exit 1
}

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# Starts the program in the background with the given arguments; APP_PID is its process.
app_start() {
  "$VELTO_EXE" "$@" >>"$LOG.stderr" 2>&1 &
  APP_PID=$!
  APP_PIDS+=("$APP_PID")
}

# The number of first-frame lines in the log so far.
frames_logged() { grep -c "INFO velto_md::startup: first frame" "$LOG" 2>/dev/null || true; }

# Waits for the main window of the running program and its first frame; WINDOW is its id.
app_wait_window() {
  # The window shown while a large library opens goes once the main window has drawn: the
  # window is picked after that.
  wait_for 20 grep -q "first frame" "$LOG" || fail "no first frame logged"
  wait_for 20 xdotool search --onlyvisible --name '^Velto\.md$' || fail "no window appeared"
  WINDOW=$(xdotool search --onlyvisible --name '^Velto\.md$' | tail -n 1)
}

# Visible main windows of the program.
window_count() { xdotool search --onlyvisible --name '^Velto\.md$' 2>/dev/null | wc -l; }
windows_gone() { [ "$(window_count)" = 0 ]; }
one_window() { [ "$(window_count)" = 1 ]; }

# "W H" of the window's content.
window_size() {
  xwininfo -id "$WINDOW" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'
}

# Waits until the display has settled (the window painted twice the same), then writes
# <out>/<name>.png of the window.
shoot() {
  local prev="" cur
  for _ in $(seq 1 30); do
    cur=$(import -window "$WINDOW" -depth 8 rgb:- 2>/dev/null | md5sum)
    [ "$cur" = "$prev" ] && break
    prev=$cur
    sleep 0.1
  done
  import -window "$WINDOW" "$SCREENS_OUT/$1.png"
  echo "  wrote $1.png ($(window_size))"
}

# Runs a second launch with the given arguments; it must hand over and end with status 0.
launch_again() {
  local status=0
  timeout 20 "$VELTO_EXE" "$@" >>"$LOG.stderr" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "second launch ended with status $status"
}

# Asks the window to close, as its close button would.
close_window() {
  "$CLOSE_WINDOW" "$WINDOW"
  wait_for 10 windows_gone || fail "the window did not close"
}

app_running() { kill -0 "$APP_PID" 2>/dev/null; }

# Ends the program started last and waits for it (and its window) to go. SIGTERM quits as
# the menu does, writing pending saves; one that cannot quit (a save refused, waiting for the
# person) is killed after 15 s.
app_stop() {
  kill "$APP_PID" 2>/dev/null || true
  wait_for 15 bash -c "! kill -0 $APP_PID" || kill -KILL "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  wait_for 10 windows_gone || fail "the window stayed after the program ended"
  : >"$LOG"
}

app_stop_all() {
  for p in "${APP_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${APP_PIDS[@]}"; do
    wait_for 15 bash -c "! kill -0 $p" || kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
}

# Starts the example program app/examples/<name> (built beside the program) in a real window
# with the given arguments.
example_start() {
  local exe
  exe="$(dirname "$VELTO_EXE")/$1-example"
  shift
  [ -x "$exe" ] || fail "$exe is not built"
  "$exe" "$@" >>"$LOG.stderr" 2>&1 &
  APP_PID=$!
  APP_PIDS+=("$APP_PID")
}

# Waits for a visible window with exactly this title; WINDOW is its id.
wait_window_named() {
  wait_for 20 xdotool search --onlyvisible --name "^$1\$" || fail "no window named $1"
  WINDOW=$(xdotool search --onlyvisible --name "^$1\$" | tail -n 1)
}

# Ends the example started last.
example_stop() {
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
}

# Shoots an example in light and dark: <name>-light.png and <name>-dark.png of the window
# titled $2 that `<name>-example [--dark]` opens.
example_shoot_looks() {
  local name=$1 title=$2 look args
  for look in light dark; do
    args=()
    [ "$look" = dark ] && args=(--dark)
    example_start "$name" "${args[@]}"
    wait_window_named "$title"
    shoot "$name-$look"
    example_stop
  done
}

# gradient_png <path>: a 640 x 320 picture, a colour gradient with a darker band, written without
# any image tool.
gradient_png() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
w, h = 640, 320
rows = bytearray()
for y in range(h):
    rows.append(0)
    for x in range(w):
        band = 60 if 140 < y < 180 else 0
        rows += bytes((max(0, 40 + x * 200 // w - band), max(0, 120 + y * 100 // h - band), max(0, 220 - x * 120 // w - band)))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
}

# Visible windows other than the main one (dialogs, popup menus), newest last.
other_windows() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$WINDOW" || true; }
has_other_window() { [ -n "$(other_windows)" ]; }
no_other_window() { [ -z "$(other_windows)" ]; }
# Waits for a dialog (or popup) of the program over its window; DIALOG is its id.
wait_dialog() {
  wait_for 20 has_other_window || fail "no dialog appeared"
  DIALOG=$(other_windows | tail -n 1)
  echo "  dialog \"$(xdotool getwindowname "$DIALOG")\""
}
# Without a window manager nothing hands the keyboard back to the window when a dialog or a
# popup closes (a press would only activate it): done here, as a window manager would.
refocus() {
  xdotool windowfocus "$WINDOW" 2>/dev/null || true
  sleep 0.3
}
wait_dialog_gone() {
  wait_for 20 no_other_window || fail "the dialog stayed open"
  refocus
}
# In the open file dialog: types a path into its file name field and accepts it with Enter.
dialog_choose() {
  sleep 0.5
  xdotool type --delay 20 "$1"
  xdotool key Return
  wait_dialog_gone
}
# Writes <out>/<name>.png of the screen where the window is, with what lies over it (a dialog
# or a popup menu) and the parts of it that reach beyond the window.
shoot_screen() {
  local X Y WIDTH HEIGHT SCREEN WINDOW_ID
  sleep 0.6
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$SCREENS_OUT/$1.png"
  echo "  wrote $1.png (screen)"
}
# The program must still run, and its log must show no nested update and no crash.
app_survived() {
  app_running || fail "the program ended"
  if grep -E "already being updated|PANIC" "$LOG" >&2; then fail "the log shows a nested update or a crash"; fi
}
