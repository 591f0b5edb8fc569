# The settings view in the program's own window: the sidebar footer's settings row opens it,
# and the Back row returns to the document, whose caret takes what is typed next.
app_start
app_wait_window
# The footer's "设置" / "Settings" row at the bottom of the 1280 × 800 window's sidebar.
xdotool mousemove --window "$WINDOW" 60 775 click 1
sleep 1
shoot settings-in-window
xdotool mousemove --window "$WINDOW" 60 775 click 1
sleep 1
shoot settings-back
xdotool type --delay 50 yyy
sleep 1
shoot settings-back-typed
