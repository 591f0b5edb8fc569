# The button edit panel state by state: opened from the chip card on an open-link button, its
# action menu open, the duplicate action (no address row) with another colour chosen, an empty
# label refused and a bad address refused; Chinese and English.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")

# Rests on the first chip until its card shows, then presses the card's edit button.
open_panel() {
  xdotool mousemove --window "$WINDOW" 900 600
  sleep 0.5
  xdotool mousemove --window "$WINDOW" "${CHIP_X:-452}" "${CHIP_Y:-220}"
  sleep 0.6
  xdotool mousemove --window "$WINDOW" "${CHIP_X:-452}" "$(( ${CHIP_Y:-220} - 25 ))" click 1
  sleep 0.4
}
# Points inside the panel opened below the chip (its top-left corner near 417, 236).
at() { xdotool mousemove --window "$WINDOW" "$1" "$2" click 1; sleep 0.3; }

for english in false true; do
  tag=zh
  [ "$english" = true ] && tag=en
  printf '{\n  "tovik": false,\n  "english": %s,\n  "appearance": "light"\n}' "$english" >"$VELTO_MD_HOME/preferences.json"
  cat >"$VELTO_MD_HOME/docs/$id.xml" <<'XML'
<title>Button panel</title>
<p>Press <button action="OpenLink" src="https://example.com" background-color="light-blue">Open site</button> or <button action="DuplicatePage" background-color="deep-green">Make a copy</button> here.</p>
<p>Some text under the buttons.</p>
XML
  app_start
  app_wait_window
  open_panel
  shoot "button-panel-link-$tag"
  # The action selector opens its menu; the second action drops the address row.
  at 550 455
  shoot "button-panel-menu-$tag"
  at 500 518
  at 440 386
  shoot "button-panel-duplicate-$tag"
  xdotool key --window "$WINDOW" Escape
  sleep 0.3
  # An emptied label, then confirm.
  open_panel
  at 550 289
  xdotool key --window "$WINDOW" ctrl+a BackSpace
  at 644 573
  shoot "button-panel-label-error-$tag"
  xdotool key --window "$WINDOW" Escape
  sleep 0.3
  # A bad address, then confirm.
  open_panel
  at 550 527
  xdotool key --window "$WINDOW" ctrl+a
  xdotool type --window "$WINDOW" "not a link"
  at 644 573
  shoot "button-panel-link-error-$tag"
  app_stop
done
