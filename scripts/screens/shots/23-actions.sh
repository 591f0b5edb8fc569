# Window keys and the menu model: F10 shows the menu model, the mode button opens its menu,
# Super+Alt+V switches the open document to reading mode (the toast says so, and typing is
# refused), and Ctrl+/ shows the shortcut overview beside the page.
app_start
app_wait_window
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
read -r W _ < <(window_size)

# The popup is a window of its own: take the screen where the main window is.
xdotool key --window "$WINDOW" F10
sleep 1
read -r X Y < <(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
import -window root -crop "${W}x600+${X}+${Y}" "$SCREENS_OUT/menu-popup.png"
echo "  wrote menu-popup.png"
xdotool key Down Down Right
sleep 0.5
import -window root -crop "${W}x600+${X}+${Y}" "$SCREENS_OUT/menu-popup-file.png"
echo "  wrote menu-popup-file.png"
# Enter on "New Document" creates one and opens it.
xdotool key Return
sleep 0.8
shoot menu-new-document

# The mode button sits before the more, search, new and menu buttons (32 px, 4 px apart,
# 8 px from the right edge).
xdotool mousemove --window "$WINDOW" $((W - 8 - 16 - 4 * 36)) 24 click 1
sleep 0.5
shoot mode-menu
xdotool key --window "$WINDOW" Escape
sleep 0.3

xdotool key --window "$WINDOW" super+alt+v
sleep 0.5
shoot reading-mode

xdotool key --window "$WINDOW" ctrl+slash
sleep 0.8
shoot shortcut-overview
app_stop
