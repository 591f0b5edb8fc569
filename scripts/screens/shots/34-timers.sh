# Countdown blocks and reminders: the countdown card with its colour palette, the settings
# dialog with a duration list and with the calendar, the reminder popover with its time list,
# and the hover card of a reminder chip; Chinese and English.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")

for english in false true; do
  tag=zh
  [ "$english" = true ] && tag=en
  printf '{\n  "tovik": false,\n  "english": %s,\n  "appearance": "light"\n}' "$english" >"$VELTO_MD_HOME/preferences.json"
  now=$(date +%s%3N)
  # A reminder tomorrow at 10:17, notified an hour before.
  day=$(( (now / 86400000 + 1) * 86400000 ))
  expire=$(( day + 2 * 3600000 + 17 * 60000 ))
  notify=$(( expire - 3600000 ))
  cat >"$VELTO_MD_HOME/docs/$id.xml" <<XML
<title>Timers</title>
<p>A countdown of three days:</p>
<countdown duration="259201" start-time="$now" notify="true" color="#4E83FD" timing="duration" days="3" hours="0" minutes="0" seconds="0"/>
<p>Meeting <time expire-time="$expire" notify-time="$notify" should-notify="true">x</time> with the team.</p>
<p></p>
XML
  app_start
  app_wait_window
  # The card under the pointer, then the colour button opens the palette.
  xdotool mousemove --window "$WINDOW" 700 250
  sleep 0.4
  xdotool mousemove --window "$WINDOW" "${CD_COLOR_X:-1170}" "${CD_COLOR_Y:-263}"
  sleep 0.4
  shoot "timers-countdown-card-$tag"
  # The palette covers the settings button: leave it for the card until it closes, then the
  # settings button opens the dialog; the days box opens its list.
  xdotool mousemove --window "$WINDOW" 700 250
  sleep 0.8
  xdotool mousemove --window "$WINDOW" "${CD_SET_X:-1138}" "${CD_SET_Y:-263}" click 1
  sleep 0.5
  shoot "timers-dialog-$tag"
  xdotool mousemove --window "$WINDOW" "${CD_DAYS_X:-405}" "${CD_DAYS_Y:-356}" click 1
  sleep 0.4
  shoot "timers-dialog-list-$tag"
  # The date card, then its date opens the calendar.
  xdotool mousemove --window "$WINDOW" "${CD_DATE_X:-500}" "${CD_DATE_Y:-420}" click 1
  sleep 0.3
  xdotool mousemove --window "$WINDOW" "${CD_STAMP_X:-420}" "${CD_STAMP_Y:-470}" click 1
  sleep 0.4
  shoot "timers-dialog-calendar-$tag"
  xdotool key --window "$WINDOW" Escape
  sleep 0.2
  xdotool key --window "$WINDOW" Escape
  sleep 0.3
  # The reminder chip opens its popover; the time field opens the time list.
  xdotool mousemove --window "$WINDOW" "${RM_CHIP_X:-480}" "${RM_CHIP_Y:-378}" click 1
  sleep 0.5
  shoot "timers-reminder-$tag"
  xdotool mousemove --window "$WINDOW" "${RM_TIME_X:-534}" "${RM_TIME_Y:-728}" click 1
  sleep 0.4
  shoot "timers-reminder-list-$tag"
  xdotool key --window "$WINDOW" Escape
  sleep 0.2
  xdotool key --window "$WINDOW" Escape
  # Resting on the chip shows its card.
  xdotool mousemove --window "$WINDOW" 900 600
  sleep 0.2
  xdotool mousemove --window "$WINDOW" "${RM_CHIP_X:-480}" "${RM_CHIP_Y:-378}"
  sleep 1
  shoot "timers-reminder-card-$tag"
  app_stop
done
