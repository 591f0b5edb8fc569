# Chinese typed through a real input method (Fcitx 5 with pinyin, on a private session bus):
# the candidate window beside the caret in a paragraph, the title, a table cell, the find field
# and a sidebar rename field; a composition is never saved, and a commit is.
# Needs the packages fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6; skipped without them.
if ! command -v fcitx5 >/dev/null || ! ls /usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin*.so \
    >/dev/null 2>&1; then
  echo "  skipped: install fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6 for this shot"
  exit 0
fi

app_start
app_wait_window
app_stop
id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
file="$VELTO_MD_HOME/docs/$id.xml"
cat >"$file" <<'XML'
<title>Input</title>
<p>documents</p>
<table><colgroup><col width="200"/><col width="200"/></colgroup><tbody><tr><td><p>cell one</p></td><td><p>cell two</p></td></tr></tbody></table>
<p>After the table.</p>
XML

# A session bus of our own with Fcitx 5 on it: pinyin after the keyboard, and active.
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$TMPDIR/bus"
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$TMPDIR/bus")
export DBUS_SESSION_BUS_ADDRESS
IM_PIDS=("$(sed -n 2p "$TMPDIR/bus")")
im_stop() {
  for p in "${IM_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  app_stop_all
}
trap im_stop EXIT
mkdir -p "$HOME/.config/fcitx5"
cat >"$HOME/.config/fcitx5/profile" <<'INI'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
INI
export XMODIFIERS=@im=fcitx QT_IM_MODULE=fcitx GTK_IM_MODULE=fcitx
fcitx5 --disable=wayland,notificationitem,kimpanel,ibusfrontend >"$LOG.fcitx" 2>&1 &
IM_PIDS+=("$!")
wait_for 20 dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetNameOwner \
  string:org.fcitx.Fcitx5 || fail "fcitx5 did not come up: $(tail -5 "$LOG.fcitx")"

export TPX_NOBLINK=1
app_start
app_wait_window
sleep 1
im_on() { fcitx5-remote -o; sleep 0.3; }

# The whole screen: the candidate window is a window of the input method's own.
shoot_screen() {
  sleep 0.8
  import -window root "$SCREENS_OUT/$1.png"
  echo "  wrote $1.png (screen)"
}

# Composes "nihao" where the caret is, shoots, then cancels with Escape.
compose_and_shoot() {
  im_on
  xdotool type --delay 60 "nihao"
  shoot_screen "$1"
  xdotool key Escape
  sleep 0.3
}

# Paragraph: the caret after "docu"; a composition is not in the file written meanwhile.
xdotool mousemove --window "$WINDOW" 430 190 click 1
sleep 0.3
im_on
xdotool type --delay 60 "nihao"
xdotool key ctrl+s
sleep 1
grep -q "hao" "$file" && fail "the composition reached the file: $(cat "$file")"
xdotool key space
sleep 0.5
xdotool key ctrl+s
wait_for 10 grep -q "你好" "$file" || fail "the committed word is not in the file: $(cat "$file")"
echo "  saved: $(tr '\n' ' ' <"$file")"
compose_and_shoot ime-paragraph

# Title, table cell.
xdotool mousemove --window "$WINDOW" 420 120 click 1
compose_and_shoot ime-title
xdotool mousemove --window "$WINDOW" 420 262 click 1
compose_and_shoot ime-table-cell

# The find field.
xdotool mousemove --window "$WINDOW" 700 400 click 1
xdotool key ctrl+f
sleep 0.5
compose_and_shoot ime-find
xdotool key Escape

# A new folder's name field in the sidebar.
xdotool mousemove --window "$WINDOW" 226 106 click 1
sleep 0.5
compose_and_shoot ime-rename
xdotool key Escape
sleep 0.3

# Home, another program's window and back, then the document again: pinyin composes there
# as before (the input method is told when the keyboard comes into the document), and a
# word committed there is saved.
switch_away_and_back() {
  xmessage -geometry 300x80+40+40 "another program" &
  IM_PIDS+=("$!")
  wait_for 10 xdotool search --onlyvisible --name '^xmessage$' || fail "no other window appeared"
  local other
  other=$(xdotool search --onlyvisible --name '^xmessage$' | tail -n 1)
  xdotool windowfocus --sync "$other"
  sleep 0.5
  xdotool windowfocus --sync "$WINDOW"
  sleep 0.5
  kill "${IM_PIDS[-1]}" 2>/dev/null || true
}
# A note window closed with Ctrl+W hands the keyboard back to the main window on Home (the
# focus given back by hand: there is no window manager here).
close_a_note() {
  xdotool mousemove --window "$WINDOW" 67 67 click 1
  sleep 0.5
  xdotool key ctrl+shift+n
  wait_for 10 xdotool search --onlyvisible --name "Velto.md · " || fail "no note window"
  local note
  note=$(xdotool search --onlyvisible --name "Velto.md · " | tail -n 1)
  xdotool windowfocus --sync "$note"
  sleep 0.5
  xdotool key ctrl+w
  wait_for 10 bash -c "! xdotool search --onlyvisible --name 'Velto.md · '" || fail "the note window stayed"
  xdotool windowfocus --sync "$WINDOW"
  sleep 0.5
}
n=1
for away in home settings note; do
  case $away in
    home)
      xdotool mousemove --window "$WINDOW" 67 67 click 1
      sleep 0.5
      switch_away_and_back
      ;;
    settings)
      xdotool key ctrl+comma
      sleep 0.5
      switch_away_and_back
      ;;
    note) close_a_note ;;
  esac
  # The document's row in the sidebar (on the settings page: back first; the note's new
  # document is listed above it).
  [ "$away" = settings ] && xdotool key Escape && sleep 0.5
  row=165
  [ "$away" = note ] && row=196
  xdotool mousemove --window "$WINDOW" 77 $row click 1
  sleep 0.5
  xdotool mousemove --window "$WINDOW" 700 215 click 1
  sleep 0.3
  xdotool type --delay 60 "nihao"
  shoot_screen "ime-after-$away"
  xdotool key space
  sleep 0.5
  xdotool key ctrl+s
  n=$((n + 1))
  wait_for 10 bash -c "[ \$(grep -o '你好' '$file' | wc -l) -ge $n ]" ||
    fail "after $away, pinyin did not compose: $(cat "$file")"
done
echo "  saved after the switches: $(tr '\n' ' ' <"$file")"
app_stop

