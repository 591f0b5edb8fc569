# Quick notes from the global keys: Alt+Space over the main window opens a note window with a
# new document; two more presses cascade; Ctrl+Alt+Space brings back the document used last.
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

app_start
app_wait_window
sleep 0.5
xdotool key alt+space
wait_for 20 notes_are 1 || fail "Alt+Space opened no note window"
sleep 0.8
shoot_root quick-note-over-main
xdotool key alt+space
wait_for 20 notes_are 2 || fail "a second press opened no second note window"
xdotool key alt+space
wait_for 20 notes_are 3 || fail "a third press opened no third note window"
sleep 0.8
shoot_root quick-note-cascade
# Held down: repeats open nothing more.
xdotool keydown alt+space
sleep 1.2
xdotool keyup alt+space
sleep 0.5
wait_for 20 notes_are 4 || fail "a held press opened $(note_windows) windows, not one more"
# The last document is shown in the newest note window: nothing new opens.
xdotool key ctrl+alt+space
sleep 0.8
notes_are 4 || fail "Ctrl+Alt+Space opened a window although the document was shown"
grep -q "全局快捷键注册失败" "$LOG.stderr" && fail "registration failed"
true
