# Pointer drags of pictures and covers that leave their element, and inline file chips:
# a picture resized by its corner handle with the pointer far off the picture, then released
# outside the window; the cover's picture dragged down past the cover and released outside;
# the card over a file chip, and the toast of a chip whose file is gone (Chinese interface).
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
file="$VELTO_MD_HOME/docs/$id.xml"
pic="$HOME/gradient.png"
files="$VELTO_MD_HOME/assets/files"
mkdir -p "$files/a"
printf '%%PDF-1.4\n' >"$files/a/report.pdf"
gradient_png "$pic"
printf '{\n  "tovik": false,\n  "english": false\n}' >"$VELTO_MD_HOME/preferences.json"
export TPX_NOBLINK=1

# 1. Resizing a picture: the corner handle dragged right and far down, then out of the window.
{
  echo '<title>图片</title>'
  echo '<p>A paragraph above the picture.</p>'
  echo "<img src=\"$pic\" width=\"400\" height=\"200\"/>"
  echo '<p>A paragraph below the picture.</p>'
} >"$file"
app_start
app_wait_window
IMG_X=${IMG_X:-780}
IMG_Y=${IMG_Y:-341}
xdotool mousemove --window "$WINDOW" "$IMG_X" "$IMG_Y" click 1
sleep 0.5
shoot image-handles
# The bottom-right handle of the 400 x 200 picture centred at (IMG_X, IMG_Y).
HX=$((IMG_X + 200))
HY=$((IMG_Y + 100))
xdotool mousemove --window "$WINDOW" "$HX" "$HY" mousedown 1
sleep 0.2
xdotool mousemove --window "$WINDOW" $((HX + 40)) $((HY + 250))
sleep 0.2
xdotool mousemove --window "$WINDOW" $((HX + 60)) $((HY + 300))
sleep 0.4
shoot image-resize-off-picture
xdotool mousemove --window "$WINDOW" 1270 790
sleep 0.1
xdotool mousemove 1900 1060
sleep 0.2
xdotool mouseup 1
sleep 0.2
xdotool mousemove --window "$WINDOW" 1000 700
sleep 0.5
shoot image-resized
app_stop

# 2. Moving the cover's picture: pressed on the cover, dragged down past it, released outside.
repo=$(cd "$(dirname "$VELTO_EXE")/../.." && pwd)
cp "$repo/assets/covers/aurora-2.jpg" "$VELTO_MD_HOME/assets/cover-shot.jpg"
{
  echo '<title cover="assets/cover-shot.jpg">封面</title>'
  echo '<p>The cover above can be moved.</p>'
} >"$file"
app_start
app_wait_window
# "编辑封面" shows while the pointer is over the cover; it opens the cover menu.
COVER_X=${COVER_X:-700}
COVER_Y=${COVER_Y:-150}
xdotool mousemove --window "$WINDOW" "$COVER_X" "$COVER_Y"
sleep 0.4
shoot cover-hover
EDIT_X=${EDIT_X:-1153}
EDIT_Y=${EDIT_Y:-242}
xdotool mousemove --window "$WINDOW" "$EDIT_X" "$EDIT_Y" click 1
sleep 0.4
shoot cover-menu
MOVE_X=${MOVE_X:-1127}
MOVE_Y=${MOVE_Y:-314}
xdotool mousemove --window "$WINDOW" "$MOVE_X" "$MOVE_Y" click 1
sleep 0.4
xdotool mousemove --window "$WINDOW" "$COVER_X" "$COVER_Y" mousedown 1
sleep 0.2
xdotool mousemove --window "$WINDOW" "$COVER_X" $((COVER_Y + 250))
sleep 0.4
shoot cover-drag-off-cover
xdotool mousemove 1900 1060
sleep 0.2
xdotool mouseup 1
sleep 0.2
xdotool mousemove --window "$WINDOW" 1000 700
sleep 0.5
shoot cover-moved
app_stop

# 3. File chips: the card after hovering a chip, and a click on a chip whose file is gone.
{
  echo '<title>附件</title>'
  echo "<p>The report <source path=\"$files/a/report.pdf\" name=\"report.pdf\"/> is kept here.</p>"
  echo "<p>This one <source path=\"$files/a/gone.zip\" name=\"gone.zip\"/> was removed.</p>"
} >"$file"
app_start
app_wait_window
CHIP_X=${CHIP_X:-500}
CHIP_Y=${CHIP_Y:-218}
xdotool mousemove --window "$WINDOW" "$CHIP_X" "$CHIP_Y"
sleep 0.8
shoot file-chip-card
GONE_X=${GONE_X:-485}
GONE_Y=${GONE_Y:-253}
xdotool mousemove --window "$WINDOW" "$GONE_X" "$GONE_Y" click 1
sleep 0.4
shoot file-chip-missing
app_stop
