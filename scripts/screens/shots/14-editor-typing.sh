# Typing in the running program reaches the saved file: a press at the end of a paragraph
# places the caret and text is typed there; a double press selects a word and Ctrl+B makes it
# bold; a word selected by a double press is copied and pasted at the end of the next
# paragraph; Ctrl+S writes the document, and the file on disk holds all three.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
file="$VELTO_MD_HOME/docs/$id.xml"
cat >"$file" <<'XML'
<title>输入测试</title>
<p>First paragraph of the page.</p>
<p>Second paragraph.</p>
XML
printf '{\n  "tovik": false,\n  "english": false\n}' >"$VELTO_MD_HOME/preferences.json"

# The middle of the two paragraphs' lines in the 1280x800 window.
P1_Y=218
P2_Y=253
export TPX_NOBLINK=1
app_start
app_wait_window
# Right of the first paragraph's text: the caret goes to its end.
xdotool mousemove --window "$WINDOW" 1000 "$P1_Y" click 1
sleep 0.3
xdotool type --delay 40 " typed words"
# A double press on "First", then bold.
xdotool mousemove --window "$WINDOW" 390 "$P1_Y" click --repeat 2 --delay 60 1
sleep 0.3
xdotool key --window "$WINDOW" ctrl+b
# A double press on "Second", copy; a press right of that paragraph, a space, paste.
xdotool mousemove --window "$WINDOW" 395 "$P2_Y" click --repeat 2 --delay 60 1
sleep 0.3
xdotool key --window "$WINDOW" ctrl+c
xdotool mousemove --window "$WINDOW" 1000 "$P2_Y" click 1
sleep 0.3
xdotool type --delay 40 " and "
xdotool key --window "$WINDOW" ctrl+v
sleep 0.3
xdotool key --window "$WINDOW" ctrl+s
wait_for 10 grep -q "typed words" "$file" || fail "the typed text is not in the saved file: $(cat "$file")"
grep -q "<b>First</b>" "$file" || fail "the bold word is not in the saved file: $(cat "$file")"
grep -q "Second paragraph. and Second" "$file" || fail "the pasted word is not in the saved file: $(cat "$file")"
echo "  saved: $(tr '\n' ' ' <"$file")"
shoot editor-typing
app_stop
