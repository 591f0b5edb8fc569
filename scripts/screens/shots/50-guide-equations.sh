# The seeded "Code and equations" guide, reached through the sidebar: its aligned equation draws
# its two rows on two lines (English interface, standard look).
app_start
app_wait_window
app_stop
printf '{\n  "tovik": false,\n  "english": true\n}' >"$VELTO_MD_HOME/preferences.json"

app_start
app_wait_window
# "Writing and formatting" opens, then its "Code and equations" row.
xdotool mousemove --window "$WINDOW" 120 166 click 1
sleep 0.5
xdotool mousemove --window "$WINDOW" 128 290 click 1
sleep 0.8
xdotool mousemove --window "$WINDOW" 800 600 click --repeat 6 5
sleep 0.5
shoot guide-equations
app_stop
