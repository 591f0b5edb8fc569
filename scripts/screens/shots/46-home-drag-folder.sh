# A card dragged on the home page into a folder card that stands after it: the sidebar lists
# the document inside the folder at once, and the folder card's hover buttons go when the
# pointer moves on (Chinese interface, standard look).
app_start
app_wait_window
xdotool mousemove --window "$WINDOW" 140 67 click 1
sleep 0.5
shoot home-drag-before
# "Welcome to Velto.md" (the first card) onto the "Writing and formatting" folder beside it.
xdotool mousemove --window "$WINDOW" 413 228 mousedown 1
sleep 0.1
xdotool mousemove --window "$WINDOW" 430 235 sleep 0.1 mousemove --window "$WINDOW" 560 230 sleep 0.1 \
  mousemove --window "$WINDOW" 650 228 sleep 0.1 mousemove --window "$WINDOW" 658 228
sleep 0.3
shoot home-drag-over
xdotool mouseup 1
sleep 1
shoot home-drag-dropped
# The pointer moves on to an empty part of the page.
xdotool mousemove --window "$WINDOW" 1150 700
sleep 0.5
shoot home-drag-after
app_stop
