# Inline buttons, links and emoji: a button chip with its card, the button panel, the link
# panel, the link card with its more menu, and the emoji picker browsing and searching, in
# Chinese and English.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")

for english in false true; do
  tag=zh
  [ "$english" = true ] && tag=en
  printf '{\n  "tovik": false,\n  "english": %s,\n  "appearance": "light"\n}' "$english" >"$VELTO_MD_HOME/preferences.json"
  cat >"$VELTO_MD_HOME/docs/$id.xml" <<'XML'
<title>Buttons and emoji</title>
<p>Press <button action="OpenLink" src="https://example.com" background-color="light-blue">Open site</button> or <button action="DuplicatePage" background-color="deep-green">Make a copy</button> here.</p>
<p>Read <a href="https://example.com/docs/getting-started">the documentation</a> for details.</p>
<callout emoji="💡"><p>A callout whose icon opens the emoji picker.</p></callout>
<p>Select words of this line for a link.</p>
XML
  app_start
  app_wait_window
  # The chip's card: rest on the first button.
  xdotool mousemove --window "$WINDOW" "${CHIP_X:-452}" "${CHIP_Y:-220}"
  sleep 0.6
  shoot "buttons-card-$tag"
  # Its panel from the card's edit button (centred 25 px above the chip).
  xdotool mousemove --window "$WINDOW" "${CHIP_X:-452}" "$(( ${CHIP_Y:-220} - 25 ))" click 1
  sleep 0.3
  shoot "buttons-panel-$tag"
  xdotool key --window "$WINDOW" Escape
  # The link card after a second on the link, then its more menu.
  xdotool mousemove --window "$WINDOW" "${LINK_X:-470}" "${LINK_Y:-257}"
  sleep 1.4
  shoot "links-card-$tag"
  xdotool mousemove --window "$WINDOW" "$(( ${LINK_X:-470} + 140 ))" "$(( ${LINK_Y:-257} - 33 ))"
  sleep 0.3
  shoot "links-card-more-$tag"
  # The link panel for a selection (Ctrl+K).
  xdotool mousemove --window "$WINDOW" 1000 150 click 1
  xdotool mousemove --window "$WINDOW" "${SEL_X:-372}" "${SEL_Y:-362}" click 1
  xdotool key --window "$WINDOW" ctrl+shift+Right ctrl+shift+Right ctrl+k
  sleep 0.3
  shoot "links-panel-$tag"
  xdotool key --window "$WINDOW" Escape
  # The selection's toolbar comes back over the callout: a click elsewhere drops the selection.
  xdotool mousemove --window "$WINDOW" 1000 150 click 1
  sleep 0.3
  # The emoji picker from the callout's icon, browsing, then searching.
  xdotool mousemove --window "$WINDOW" "${EMOJI_X:-396}" "${EMOJI_Y:-309}" click 1
  sleep 0.4
  shoot "emoji-browse-$tag"
  xdotool type --window "$WINDOW" "cat"
  sleep 0.3
  shoot "emoji-search-$tag"
  app_stop
done
