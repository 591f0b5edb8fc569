# The editor under the pointer in the running program: a selection dragged from the first
# paragraph into the second, then the caret in a new paragraph with the slash menu that "/"
# opens (Chinese interface, standard look).
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
cat >"$VELTO_MD_HOME/docs/$id.xml" <<'XML'
<title>指针测试</title>
<p>First paragraph of the page.</p>
<p>Second paragraph, a little longer than the first one.</p>
<p>Third paragraph.</p>
XML
printf '{\n  "tovik": false,\n  "english": false\n}' >"$VELTO_MD_HOME/preferences.json"

# The middle of the three paragraphs' lines in the 1280x800 window.
P1_Y=218
P2_Y=253
P3_Y=288
export TPX_NOBLINK=1
app_start
app_wait_window
# Press in "First", drag into the second paragraph, release: the selection and its word count.
xdotool mousemove --window "$WINDOW" 380 "$P1_Y" mousedown 1
xdotool mousemove --window "$WINDOW" 450 "$((P1_Y + 10))"
xdotool mousemove --window "$WINDOW" 560 "$P2_Y"
xdotool mouseup 1
sleep 0.3
shoot editor-selection
# A press at the end of the third paragraph, Enter, "/": the caret and the slash menu.
xdotool mousemove --window "$WINDOW" 1000 "$P3_Y" click 1
sleep 0.3
xdotool key --window "$WINDOW" Return
xdotool type --delay 40 "/"
sleep 0.3
shoot editor-slash
app_stop
