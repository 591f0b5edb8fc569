# Two windows of the settings example on a Chinese system: choosing "English" in the first
# window with the pointer redraws both windows in English.
EXAMPLE="$(dirname "$VELTO_EXE")/settings-example"
[ -x "$EXAMPLE" ] || fail "$EXAMPLE is not built"
export LANGUAGE=zh_CN LANG=zh_CN.UTF-8
"$EXAMPLE" --windows 2 >>"$LOG.stderr" 2>&1 &
APP_PIDS+=("$!")
wait_for 20 xdotool search --onlyvisible --name '^Velto\.md settings 2$' || fail "no second window"
FIRST=$(xdotool search --onlyvisible --name '^Velto\.md settings 1$' | tail -n 1)
SECOND=$(xdotool search --onlyvisible --name '^Velto\.md settings 2$' | tail -n 1)
sleep 1
WINDOW=$FIRST
shoot settings-language-before
# "English" of the interface-language control (General page, 900 wide window).
xdotool mousemove --window "$FIRST" 815 129 click 1
sleep 1
WINDOW=$FIRST
shoot settings-language-1
WINDOW=$SECOND
shoot settings-language-2
