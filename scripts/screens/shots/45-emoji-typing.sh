# Characters outside the Basic Multilingual Plane typed on the keyboard: emoji, a skin tone,
# a family joined by zero-width joiners, a flag, a CJK Extension B ideograph and a math letter
# reach the page and the saved file, and the library search field.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
file="$VELTO_MD_HOME/docs/$id.xml"
cat >"$file" <<'XML'
<title>Emoji</title>
<p>Typed:</p>
XML
printf '{\n  "tovik": false,\n  "english": true\n}' >"$VELTO_MD_HOME/preferences.json"

typed="Emoji 😀 🎉 👍🏽 👨‍👩‍👧 🇨🇳 𠀋 𝒜 done"
export TPX_NOBLINK=1
app_start
app_wait_window
# Right of the paragraph's text: the caret goes to its end.
xdotool mousemove --window "$WINDOW" 1000 190 click 1
sleep 0.3
xdotool type --delay 60 " $typed"
sleep 0.3
xdotool key --window "$WINDOW" ctrl+s
wait_for 10 grep -qF "Typed: $typed" "$file" || fail "the typed text is not in the saved file: $(cat "$file")"
echo "  saved: $(tr '\n' ' ' <"$file")"
shoot emoji-typing

# The same in a text field: the library search.
xdotool key --window "$WINDOW" ctrl+j
sleep 0.5
xdotool type --delay 60 "😀 🇨🇳 𠀋"
sleep 0.5
shoot emoji-search-field
app_stop
