# The home page of the running program: the card grid, the order menu and the list, reached
# through the sidebar's Home row, and the card of a new empty document. Folder cards hovered and open, a card drag and the file-drop
# overlay are drawn headless by the home example program over its demonstration library.
app_start
app_wait_window
xdotool mousemove --window "$WINDOW" 140 67 click 1
sleep 0.5
shoot home-grid
read -r w _ < <(window_size)
# The order button stands left of the grid/list switch at the tab row's right end.
xdotool mousemove --window "$WINDOW" $((w - 130)) 74 click 1
sleep 0.3
shoot home-order-menu
# Escape closes the menu; a click on the grid would open the card under it.
xdotool key Escape
sleep 0.2
xdotool mousemove --window "$WINDOW" $((w - 40)) 74 click 1
sleep 0.3
shoot home-list
xdotool mousemove --window "$WINDOW" $((w - 72)) 74 click 1
app_stop

# A new, untouched document from the sidebar's "+" shows the blank-document card, in the
# Chinese interface, light and dark (the miniatures' Chinese text keeps its weight in both).
for look in light dark; do
  printf '{\n  "english": false,\n  "appearance": "%s"\n}' "$look" >"$VELTO_MD_HOME/preferences.json"
  app_start
  app_wait_window
  xdotool mousemove --window "$WINDOW" 251 106 click 1
  sleep 0.5
  xdotool mousemove --window "$WINDOW" 140 67 click 1
  sleep 0.8
  shoot "home-blank-$look"
  app_stop
done

EXAMPLE="$(dirname "$VELTO_EXE")/home-example"
[ -x "$EXAMPLE" ] || fail "$EXAMPLE is not built"
for state in hover folder drag drop; do
  "$EXAMPLE" --png "$SCREENS_OUT/home-$state.png" --state "$state" \
    >>"$LOG.stderr" 2>&1 || fail "home-example --state $state failed"
  echo "  wrote home-$state.png"
done
