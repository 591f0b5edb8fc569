# A folder's page reached from the sidebar: its "+" opens the create menu under itself, Escape
# closes it, and "New folder" from it starts renaming a new folder inside (English interface,
# standard look).
app_start
app_wait_window
app_stop
printf '{\n  "tovik": false,\n  "english": true\n}' >"$VELTO_MD_HOME/preferences.json"

app_start
app_wait_window
# "Writing and formatting" in the sidebar opens its page.
xdotool mousemove --window "$WINDOW" 120 166 click 1
sleep 0.5
shoot folder-page
# The "+" in the page's header: the create menu under it, its right edge on the button's.
xdotool mousemove --window "$WINDOW" 1178 24 click 1
sleep 0.4
shoot folder-create-menu
xdotool key --window "$WINDOW" Escape
sleep 0.3
shoot folder-create-escape
# Open again and choose "New folder": a folder inside, its name being edited in the sidebar.
xdotool mousemove --window "$WINDOW" 1178 24 click 1
sleep 0.4
xdotool mousemove --window "$WINDOW" 1150 105 click 1
sleep 0.5
shoot folder-create-new-folder
app_stop
