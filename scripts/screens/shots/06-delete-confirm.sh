# Batch selection in the sidebar, two rows checked, then its delete button: the window asks
# before moving them to the trash.
app_start
app_wait_window
xdotool mousemove --window "$WINDOW" 202 106 click 1
sleep 0.3
xdotool mousemove --window "$WINDOW" 30 259 click 1
sleep 0.3
xdotool mousemove --window "$WINDOW" 30 321 click 1
sleep 0.3
xdotool mousemove --window "$WINDOW" 110 777 click 1
shoot delete-confirm
