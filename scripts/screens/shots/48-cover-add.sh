# Adding a cover and then an icon from the header's entries while the caret stands low on the
# page: the page stays where it was, so the new cover shows above the title and the caret's
# line stays put (Chinese interface, standard look).
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
{
  echo '<title>封面</title>'
  for i in $(seq 1 40); do echo "<p>第 $i 段：一段正文，让页面比窗口更长。</p>"; done
} >"$VELTO_MD_HOME/docs/$id.xml"
printf '{\n  "tovik": false,\n  "english": false\n}' >"$VELTO_MD_HOME/preferences.json"

export TPX_NOBLINK=1
app_start
app_wait_window
# The caret into paragraph 16, near the window's bottom.
xdotool mousemove --window "$WINDOW" 660 744 click 1
sleep 0.3
# "添加封面" among the header's entries, then the second gradient of the gallery.
xdotool mousemove --window "$WINDOW" 640 130
sleep 0.3
xdotool mousemove --window "$WINDOW" 497 82 click 1
sleep 0.5
xdotool mousemove --window "$WINDOW" 661 218 click 1
sleep 0.8
shoot cover-added
# Escape closes the panel; the page stays.
xdotool key --window "$WINDOW" Escape
sleep 0.3
shoot cover-panel-closed
# "添加图标" under the cover: the icon shows before the title and its picker opens beside it.
xdotool mousemove --window "$WINDOW" 640 330
sleep 0.3
xdotool mousemove --window "$WINDOW" 410 298 click 1
sleep 0.8
shoot icon-added
xdotool key --window "$WINDOW" Escape
sleep 0.3
shoot icon-picker-closed
app_stop
