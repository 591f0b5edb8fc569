# The editor's floating panels: the selection toolbar over a selection, its colour panel and
# its turn-into list, the slash menu after typing "/", the block menu from a handle, the
# callout panel, the list-numbering menu and the link panel of a line near the window's
# bottom, light and dark, Chinese and English.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")

for english in false true; do
  for dark in light dark; do
    tag="$dark"
    [ "$english" = true ] && tag="$dark-en"
    printf '{\n  "tovik": false,\n  "english": %s,\n  "appearance": "%s"\n}' "$english" "$dark" >"$VELTO_MD_HOME/preferences.json"
    # Each run starts from the same document (the slash menu types into it).
    cat >"$VELTO_MD_HOME/docs/$id.xml" <<'XML'
<title>Overlays</title>
<p>Select a few words of this line to see the toolbar.</p>
<ol><li>First item</li><li>Second item</li><li>Third item</li></ol>
<callout emoji="💡"><p>A callout with the default colours.</p></callout>
<p></p>
<p>Filler line one.</p>
<p>Filler line two.</p>
<p>Filler line three.</p>
<p>Filler line four.</p>
<p>Filler line five.</p>
<p>Filler line six.</p>
<p>Filler line seven.</p>
<p>Filler line eight.</p>
<p>Filler line nine.</p>
<p>Link these words near the bottom.</p>
XML
    app_start
    app_wait_window
    # The information row under the title puts the first paragraph at about 218 and the
    # toolbar above it at 183.
    # Focus the page, go to the first paragraph and select its first words.
    xdotool mousemove --window "$WINDOW" 900 130 click 1
    sleep 0.3
    xdotool key --window "$WINDOW" Down Home ctrl+shift+Right ctrl+shift+Right ctrl+shift+Right
    shoot "overlays-toolbar-$tag"
    # The colour split button's arrow opens the colour panel under the toolbar.
    xdotool mousemove --window "$WINDOW" 852 183 click 1
    shoot "overlays-color-$tag"
    # The turn-into list from the toolbar's first trigger: every kind, Quote and Callout too.
    xdotool mousemove --window "$WINDOW" 525 183 click 1
    shoot "overlays-turn-$tag"
    xdotool key --window "$WINDOW" Escape
    # The slash menu in the empty paragraph below the callout.
    xdotool mousemove --window "$WINDOW" 600 428 click 1
    sleep 0.3
    xdotool type --window "$WINDOW" "/"
    shoot "overlays-slash-$tag"
    # The block menu from the handle of the second list item.
    xdotool key --window "$WINDOW" Escape
    xdotool mousemove --window "$WINDOW" 450 288
    sleep 0.3
    xdotool mousemove --window "$WINDOW" 343 288 click 1
    shoot "overlays-block-menu-$tag"
    # The callout bar and its panel, opened by pointing at the palette button.
    xdotool mousemove --window "$WINDOW" 900 130 click 1
    xdotool mousemove --window "$WINDOW" 700 354
    sleep 0.3
    xdotool mousemove --window "$WINDOW" 780 320
    shoot "overlays-callout-$tag"
    # The list-numbering menu from the marker of the second item.
    xdotool mousemove --window "$WINDOW" 900 130 click 1
    xdotool mousemove --window "$WINDOW" 379 288 click 1
    shoot "overlays-numbering-$tag"
    # The link panel of the last line, near the window's bottom: it opens above the line.
    xdotool key --window "$WINDOW" Escape
    xdotool mousemove --window "$WINDOW" 700 778 click 1
    sleep 0.3
    xdotool key --window "$WINDOW" shift+Home ctrl+k
    shoot "overlays-link-bottom-$tag"
    app_stop
  done
done
