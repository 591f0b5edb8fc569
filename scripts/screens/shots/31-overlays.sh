# The editor's floating panels: the selection toolbar over a selection and the slash menu after
# typing "/", light and dark, Chinese and English.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
cat >"$VELTO_MD_HOME/docs/$id.xml" <<'XML'
<title>Overlays</title>
<p>Select a few words of this line to see the toolbar.</p>
<ol><li>First item</li><li>Second item</li><li>Third item</li></ol>
<callout emoji="💡"><p>A callout with the default colours.</p></callout>
<p></p>
XML

for english in false true; do
  for dark in light dark; do
    tag="$dark"
    [ "$english" = true ] && tag="$dark-en"
    printf '{\n  "tovik": false,\n  "english": %s,\n  "appearance": "%s"\n}' "$english" "$dark" >"$VELTO_MD_HOME/preferences.json"
    app_start
    app_wait_window
    # Focus the page, go to the first paragraph and select its first words.
    xdotool mousemove --window "$WINDOW" 900 130 click 1
    sleep 0.3
    xdotool key --window "$WINDOW" Down Home ctrl+shift+Right ctrl+shift+Right ctrl+shift+Right
    shoot "overlays-toolbar-$tag"
    # The slash menu in the empty last paragraph.
    xdotool key --window "$WINDOW" Escape ctrl+End
    xdotool type --window "$WINDOW" "/"
    shoot "overlays-slash-$tag"
    app_stop
  done
done
