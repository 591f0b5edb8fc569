# Each page of the settings view in the settings example: General, Appearance light and dark
# with the theme menu open, Shortcuts while a shortcut is recorded, Documents, and About
# with an update announced.
EXAMPLE="$(dirname "$VELTO_EXE")/settings-example"
[ -x "$EXAMPLE" ] || fail "$EXAMPLE is not built"
export LANGUAGE=zh_CN LANG=zh_CN.UTF-8
page() {
  local name=$1
  shift
  rm -rf "$VELTO_MD_HOME"
  "$EXAMPLE" --windows 1 "$@" >>"$LOG.stderr" 2>&1 &
  local pid=$!
  APP_PIDS+=("$pid")
  wait_for 20 xdotool search --onlyvisible --name '^Velto\.md settings 1$' || fail "no window for $name"
  WINDOW=$(xdotool search --onlyvisible --name '^Velto\.md settings 1$' | tail -n 1)
  sleep 1
  shoot "$name"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Velto\.md settings 1$'" || fail "window stayed"
}
page settings-general --page general
page settings-appearance-light --page appearance --menu
page settings-appearance-dark --page appearance --menu --dark
page settings-shortcuts-recording --page shortcuts --record workspace::NewDoc
page settings-shortcuts-english --page shortcuts --english --record workspace::CloseWindow
page settings-library --page library
page settings-about --page about --update available
page settings-about-downloading --page about --update downloading
