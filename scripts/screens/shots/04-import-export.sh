# The import menu, the Markdown export dialog and the document-information popover. The
# program's home page and document menu do not hold their buttons yet, so these are taken
# from the export example program (the same elements over a window of its own).
EXAMPLE="$(dirname "$VELTO_EXE")/export-example"
[ -x "$EXAMPLE" ] || fail "$EXAMPLE is not built"

example_window() {
  wait_for 20 xdotool search --onlyvisible --name '^Velto\.md$' || fail "no window appeared"
  WINDOW=$(xdotool search --onlyvisible --name '^Velto\.md$' | tail -n 1)
}

for state in menu export info; do
  "$EXAMPLE" --state "$state" >>"$LOG.stderr" 2>&1 &
  APP_PID=$!
  APP_PIDS+=("$APP_PID")
  example_window
  if [ "$state" = menu ]; then
    # The import button sits at the right end of the header.
    read -r w _ < <(window_size)
    xdotool mousemove --window "$WINDOW" $((w - 32)) 32 click 1
    sleep 0.3
  fi
  shoot "import-export-$state"
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  wait_for 10 windows_gone || fail "the example window stayed"
done
