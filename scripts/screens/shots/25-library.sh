# Library operations in the running program: a folder's page (grid and list) reached from its
# sidebar row, a delete and its undo with Ctrl+Z, a new folder renamed in place and its empty
# page; then a Markdown file handed in on the command line, edited and saved where it lies.
app_start
app_wait_window
read -r w _ < <(window_size)
# "Writing and formatting", the second row of the guide library.
xdotool mousemove --window "$WINDOW" 140 166 click 1
sleep 0.5
shoot library-folder-grid
xdotool mousemove --window "$WINDOW" $((w - 30)) 24 click 1
sleep 0.3
shoot library-folder-list
xdotool mousemove --window "$WINDOW" $((w - 62)) 24 click 1
sleep 0.3

# Batch selection: Playground (below the opened folder's five rows) checked, deleted,
# confirmed; then Ctrl+Z brings it back (and ends the batch selection).
xdotool mousemove --window "$WINDOW" 202 106 click 1
sleep 0.3
xdotool mousemove --window "$WINDOW" 30 476 click 1
sleep 0.3
xdotool mousemove --window "$WINDOW" 110 777 click 1
sleep 0.3
xdotool mousemove --window "$WINDOW" 778 445 click 1
sleep 0.5
shoot library-deleted
xdotool key --window "$WINDOW" ctrl+z
sleep 0.8
shoot library-undo-delete

# A new folder at the top level, its name edited in the sidebar, then its empty page.
xdotool mousemove --window "$WINDOW" 226 106 click 1
sleep 0.4
shoot library-new-folder
xdotool type --window "$WINDOW" --delay 40 "Trips"
xdotool key --window "$WINDOW" Return
sleep 0.4
xdotool mousemove --window "$WINDOW" 140 135 click 1
sleep 0.5
shoot library-folder-empty
app_stop

# A Markdown file outside the library: opened in place, typed into, written back.
mkdir -p "$HOME/notes"
printf '# Packing list\n\nPassport\n' >"$HOME/notes/packing.md"
app_start "$HOME/notes/packing.md"
app_wait_window
sleep 0.8
xdotool mousemove --window "$WINDOW" 700 260 click 1
xdotool key --window "$WINDOW" ctrl+End
xdotool type --window "$WINDOW" --delay 40 " and tickets"
wait_for 10 grep -q "and tickets" "$HOME/notes/packing.md" || fail "the edit did not reach the outside file"
shoot library-local-file
app_stop
