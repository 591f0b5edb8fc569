# Two windows on one document (two_windows-example: the real program with a second main
# window): text typed in the left window shows at once in the right one.
example_start two_windows
wait_for 20 grep -q "first frame" "$LOG" || fail "no first frame logged"
wait_for 20 bash -c '[ "$(xdotool search --onlyvisible --name "^Velto\.md\$" | wc -l)" -ge 2 ]' || fail "no second window"
ids=($(xdotool search --onlyvisible --name '^Velto\.md$'))
left=${ids[0]}
right=${ids[1]}
xdotool windowmove "$left" 10 40 windowsize "$left" 940 720
xdotool windowmove "$right" 965 40 windowsize "$right" 940 720
sleep 0.8
xdotool windowfocus --sync "$left" 2>/dev/null || true
xdotool mousemove --window "$left" 420 200 click 1
sleep 0.3
xdotool key --window "$left" ctrl+Home
xdotool type --window "$left" --delay 40 "Typed in the left window. "
sleep 1
WINDOW=root
prev=""
for _ in $(seq 1 30); do
  cur=$(import -window root -depth 8 rgb:- 2>/dev/null | md5sum)
  [ "$cur" = "$prev" ] && break
  prev=$cur
  sleep 0.1
done
import -window root -crop 1920x730+0+35 "$SCREENS_OUT/two-windows.png"
echo "  wrote two-windows.png"
example_stop
