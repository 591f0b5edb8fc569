# The sidebar's "Open in new window" opens a note window (its title, 640 x 800, centred); Ctrl+W
# closes only the window it is meant for, by real keys and by keys sent to one window; with
# every window closed the program keeps running, and launching it again shows a main window.
note_windows() { xdotool search --onlyvisible --name '^Velto\.md · ' 2>/dev/null | wc -l; }
notes_are() { [ "$(note_windows)" = "$1" ]; }
shoot_root() {
  local prev="" cur
  for _ in $(seq 1 30); do
    cur=$(import -window root -depth 8 rgb:- 2>/dev/null | md5sum)
    [ "$cur" = "$prev" ] && break
    prev=$cur
    sleep 0.1
  done
  import -window root "$SCREENS_OUT/$1.png"
  echo "  wrote $1.png"
}
# From the row menu of "Organize and find your notes"; NOTE is the new window.
open_note() {
  xdotool windowfocus --sync "$WINDOW"
  xdotool mousemove --window "$WINDOW" 140 228 click 3
  sleep 0.4
  xdotool mousemove --window "$WINDOW" 230 251 click 1
  wait_for 20 notes_are 1 || fail "Open in new window opened no note window"
  NOTE=$(xdotool search --onlyvisible --name '^Velto\.md · ')
  sleep 0.5
}
# Ctrl+W sent to window $1. To a window without the focus xdotool sends the key events to it;
# to the focused one it presses the keys for real, and when the window goes on the press it
# stops with an error before letting them go: Ctrl+W stays down and repeats wherever the focus
# goes, until `xdotool keyup ctrl w`.
send_close() { xdotool key --window "$1" ctrl+w 2>/dev/null || true; }
# Expects $1 main windows and $2 note windows after a Ctrl+W.
windows_are() {
  wait_for 10 bash -c "[ \"\$(xdotool search --onlyvisible --name '^Velto\.md\$' | wc -l)\" = $1 ] &&
    [ \"\$(xdotool search --onlyvisible --name '^Velto\.md · ' | wc -l)\" = $2 ]" ||
    fail "$3: $(window_count) main and $(note_windows) note windows, not $1 and $2"
}

app_start
app_wait_window
open_note
[ "$(xdotool getwindowname "$NOTE")" = "Velto.md · Quick note" ] || fail "the note window is titled $(xdotool getwindowname "$NOTE")"
read -r nw nh < <(xwininfo -id "$NOTE" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
[ "$nw $nh" = "640 800" ] || fail "the note window is $nw x $nh, not 640 x 800"
shoot_root note-window

# Real keys in the note window close it alone.
xdotool windowfocus --sync "$NOTE"
xdotool key ctrl+w
windows_are 1 0 "Ctrl+W typed in the note window"

# Keys sent to the note window while the main window has the focus close the note window.
open_note
xdotool windowfocus --sync "$WINDOW"
send_close "$NOTE"
windows_are 1 0 "Ctrl+W sent to the note window"

# Sent to the main window while the note window has the focus: the main window goes.
open_note
xdotool windowfocus --sync "$NOTE"
send_close "$WINDOW"
windows_are 0 1 "Ctrl+W sent to the main window"
shoot_root note-window-alone
# Sent to the note window, focused now: the last window goes and Ctrl+W repeats. The program
# keeps running, and a launch shows a main window that the repeats leave open.
send_close "$NOTE"
windows_are 0 0 "Ctrl+W sent to the last window"
sleep 0.5
app_running || fail "the program ended with its last window"
grep -qs '"quick_note_size": *\[ *1280' "$VELTO_MD_HOME/settings.json" && fail "the main window's size became the note size: $(cat "$VELTO_MD_HOME/settings.json")"
launch_again
wait_for 20 one_window || fail "a launch with no window open showed $(window_count) windows"
sleep 1.5
one_window || fail "the repeating keys closed the window a launch opened"
xdotool keyup ctrl w
WINDOW=$(xdotool search --onlyvisible --name '^Velto\.md$')
shoot relaunched

# Two windows, Ctrl+W sent to the focused note window: it goes; the repeats that follow the
# focus to the main window leave it open.
open_note
xdotool windowfocus --sync "$NOTE"
send_close "$NOTE"
windows_are 1 0 "Ctrl+W sent to the focused note window"
xdotool windowfocus --sync "$WINDOW"
sleep 1.5
windows_are 1 0 "Ctrl+W repeating after the note window closed"
xdotool keyup ctrl w

# A launch while a window is shown opens no other.
launch_again
sleep 1
one_window || fail "a launch with a window open left $(window_count) windows"
notes_are 0 || fail "a launch opened a note window"
