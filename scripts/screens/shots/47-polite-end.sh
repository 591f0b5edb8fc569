# A polite end keeps what was typed: SIGTERM (a logout, kill) and SIGINT (Ctrl+C in a terminal)
# 0.2 s after the last key write the pending save and end the program with status 0. Then the
# application menu opened by its button and by F10, under the button, without the items Linux
# cannot carry out.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
file="$VELTO_MD_HOME/docs/$id.xml"
cat >"$file" <<'XML'
<title>Logout</title>
<p>Typed:</p>
XML
printf '{\n  "tovik": false,\n  "english": true\n}' >"$VELTO_MD_HOME/preferences.json"

# Types $2 at the end of the paragraph, sends signal $1 0.2 s later and expects the program to
# end on its own with status 0 and the text to be in the file.
type_then_signal() {
  app_start
  app_wait_window
  xdotool mousemove --window "$WINDOW" 1000 218 click 1
  sleep 0.3
  xdotool type --delay 40 "$2"
  sleep 0.2
  kill -"$1" "$APP_PID"
  wait_for 10 bash -c "! kill -0 $APP_PID" || fail "SIG$1 did not end the program"
  local status=0
  wait "$APP_PID" || status=$?
  [ "$status" = 0 ] || fail "SIG$1 ended the program with status $status"
  grep -qF "$3" "$file" || fail "after SIG$1 the file lacks \"$3\": $(cat "$file")"
  echo "  SIG$1: saved \"$3\""
  : >"$LOG"
}
type_then_signal TERM " kept at logout" "Typed: kept at logout"
type_then_signal INT " and at Ctrl+C" "Typed: kept at logout and at Ctrl+C"

export TPX_NOBLINK=1
app_start
app_wait_window
read -r w _ < <(window_size)
# The menu button is the last one at the right end of the header.
xdotool mousemove --window "$WINDOW" $((w - 34)) 27 click 1
sleep 0.8
shoot_screen app-menu-button
# Its first menu, opened by the keyboard: no Hide Others, no Show All. The whole screen, for
# the submenu may open beside the window.
xdotool key Down Right
sleep 0.8
import -window root "$SCREENS_OUT/app-menu-application.png"
echo "  wrote app-menu-application.png (screen)"
xdotool key Escape Escape
sleep 0.5
xdotool mousemove --window "$WINDOW" 640 500
xdotool key --window "$WINDOW" F10
sleep 0.8
shoot_screen app-menu-f10
xdotool key Escape
app_survived
