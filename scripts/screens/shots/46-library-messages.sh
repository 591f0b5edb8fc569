# Libraries the program cannot open, and messages that must be readable in full.
# 1. A library made by a newer version (English), a library path that is a file (Chinese) and
#    a "docs" that is a file (English): a window says why, its button ends the program, and
#    the exit status is 1.
# 2. Two files of one name ("x.xml" and "x.md"): both documents are listed and open.
# 3. A pipe put where the document index is while the program runs: the refused save names
#    the file; the red message cut short in the top bar shows in full under the pointer, and
#    after a click until Escape.
lib="$VELTO_MD_HOME"

failure_case() {  # name language
  export LANGUAGE=$2 LANG=$2.UTF-8
  app_start
  wait_window_named 'Velto\.md'
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
  sleep 1
  shoot "library-failure-$1"
  # The button at the bottom right of the 520 x 300 window.
  xdotool mousemove --window "$WINDOW" 470 270 click 1
  local status=0
  wait "$APP_PID" || status=$?
  [ "$status" = 1 ] || fail "$1: exit status $status, not 1"
  echo "  $1: the window said why; exit status $status"
}

export VELTO_MD_HOME="$lib-newer"
mkdir -p "$VELTO_MD_HOME"
printf '{"format": 99}' >"$VELTO_MD_HOME/format.json"
failure_case newer-format en_US

export VELTO_MD_HOME="$lib-file"
printf 'not a folder' >"$VELTO_MD_HOME"
failure_case path-is-a-file zh_CN

export VELTO_MD_HOME="$lib-docs"
mkdir -p "$VELTO_MD_HOME"
printf 'not a folder' >"$VELTO_MD_HOME/docs"
failure_case docs-is-a-file en_US

# 2. The same name twice.
export VELTO_MD_HOME="$lib" LANGUAGE=en_US LANG=en_US.UTF-8
app_start
app_wait_window
app_stop
printf '<title>Twin in native form</title>\n<p>The native file keeps the name.</p>\n' >"$VELTO_MD_HOME/docs/x.xml"
printf '# Twin in Markdown\n\nBoth are kept.\n' >"$VELTO_MD_HOME/docs/x.md"
app_start
app_wait_window
sleep 1
ls "$VELTO_MD_HOME/docs" | grep -q '^x\.xml$' || fail "x.xml is gone"
[ -e "$VELTO_MD_HOME/docs/x.md" ] && fail "x.md kept the name of the other document"
grep -l "Both are kept" "$VELTO_MD_HOME"/docs/*.md >/dev/null || fail "the Markdown twin is gone"
shoot same-name-twice

# 3. A pipe where the index is: the next save is refused, naming it.
rm "$VELTO_MD_HOME/index.json"
mkfifo "$VELTO_MD_HOME/index.json"
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
xdotool key --delay 80 ctrl+End End Return
xdotool type --delay 50 "Typed while the index is a pipe."
sleep 2
shoot index-pipe-cut

# Once the toast has gone, the pointer over the red message shows all of it.
sleep 6
xdotool mousemove --window "$WINDOW" 420 24
sleep 0.5
shoot index-pipe-hover
# A click keeps it while the pointer is elsewhere; Escape closes it.
xdotool click 1
xdotool mousemove --window "$WINDOW" 800 600
sleep 0.5
shoot index-pipe-clicked
xdotool key Escape
sleep 0.5
shoot index-pipe-closed
