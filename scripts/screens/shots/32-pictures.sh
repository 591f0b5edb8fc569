# A picture in the running program: the image block selected by a click (frame, handles and the
# image toolbar above it), crop mode from the toolbar, and the image viewer opened by a click
# on the selected picture (Chinese interface, standard look).
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
file="$VELTO_MD_HOME/docs/$id.xml"
pic="$HOME/gradient.png"
gradient_png "$pic"
{
  echo '<title>图片</title>'
  echo '<p>A paragraph above the picture.</p>'
  echo "<img src=\"$pic\" width=\"480\" height=\"240\"/>"
  echo '<p>A paragraph below the picture.</p>'
} >"$file"
printf '{\n  "tovik": false,\n  "english": false\n}' >"$VELTO_MD_HOME/preferences.json"

export TPX_NOBLINK=1
app_start
app_wait_window
# The picture's middle in the 1280 x 800 window.
IMG_X=${IMG_X:-640}
IMG_Y=${IMG_Y:-360}
xdotool mousemove --window "$WINDOW" "$IMG_X" "$IMG_Y" click 1
sleep 0.5
shoot image-selected
# The toolbar's first button (crop), at the left end of the toolbar 50 px above the picture.
CROP_X=${CROP_X:-707}
CROP_Y=${CROP_Y:-213}
xdotool mousemove --window "$WINDOW" "$CROP_X" "$CROP_Y" click 1
sleep 0.5
shoot image-crop
xdotool key --window "$WINDOW" Escape
sleep 0.3
# Escape leaves crop mode with the picture still selected: a click on it opens the viewer.
xdotool mousemove --window "$WINDOW" "$IMG_X" "$IMG_Y" click 1
sleep 0.8
shoot image-viewer
xdotool key --window "$WINDOW" Escape
app_stop
