# A sidebar row dragged downward lands in the gap it showed: "Welcome to Velto.md" (the first
# row) carried down three rows and a half stands between the third and the fourth row after it.
app_start
app_wait_window
# The rows of the 1280 × 800 window's sidebar stand 31 px apart from y = 135.
xdotool mousemove --window "$WINDOW" 120 135 mousedown 1
sleep 0.1
xdotool mousemove --window "$WINDOW" 120 145 sleep 0.1 mousemove --window "$WINDOW" 120 190 sleep 0.1 \
  mousemove --window "$WINDOW" 120 230 sleep 0.1 mousemove --window "$WINDOW" 120 243
sleep 0.5
shoot sidebar-drag-down-gap
xdotool mouseup 1
sleep 1
shoot sidebar-drag-down-dropped
app_stop
