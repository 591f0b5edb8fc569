# Editor pieces whose English labels are longer, in the English interface: a web picture that
# could not load ("Could not load. Retry"), an empty column grid beside a filled one, the
# word count of a whole selection over an audio row at the window's bottom, the label of a
# column move in a table, and the column picker of the insert menu; light and dark.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
files="$VELTO_MD_HOME/assets/files"
mkdir -p "$files/b"
python3 - "$files" <<'PY'
import sys, wave
w = wave.open(sys.argv[1] + "/b/voice note.wav", "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(b"\0\0" * 8000 * 3); w.close()
PY

for look in light dark; do
  printf '{\n  "tovik": false,\n  "english": true,\n  "appearance": "%s"\n}' "$look" >"$VELTO_MD_HOME/preferences.json"

  # A web picture whose server answers nothing, and an empty grid beside a filled one.
  cat >"$VELTO_MD_HOME/docs/$id.xml" <<XML
<title>English pieces</title>
<p>A picture from the web that cannot load:</p>
<img src="http://127.0.0.1:9/none.png" width="480" height="200"/>
<p>An empty grid, then one with text:</p>
<grid><column width-ratio="0.5"><p></p></column><column width-ratio="0.5"><p></p></column></grid>
<grid><column width-ratio="0.5"><p>Left column.</p></column><column width-ratio="0.5"><p>Right column.</p></column></grid>
<p></p>
XML
  app_start
  app_wait_window
  xdotool mousemove --window "$WINDOW" 1200 780
  sleep 1
  shoot "english-picture-grid-$look"
  app_stop

  # The audio row at the bottom of the window and everything selected: the count stays
  # beside the text, not over the row's time.
  python3 - "$VELTO_MD_HOME/docs/$id.xml" "$files" <<'PY'
import sys
paras = "\n".join(f"<p>Line {i} of the text above the recording.</p>" for i in range(16))
open(sys.argv[1], "w").write(f'<title>Recording</title>\n{paras}\n<figure view-type="Preview"><source path="{sys.argv[2]}/b/voice note.wav" name="voice note.wav"/></figure>\n')
PY
  app_start
  app_wait_window
  # The row's time level with the count: the window ends just below it.
  xdotool windowsize "$WINDOW" 1280 776
  sleep 0.5
  xdotool mousemove --window "$WINDOW" 700 300 click 1
  xdotool key --window "$WINDOW" ctrl+a
  sleep 0.3
  xdotool key --window "$WINDOW" ctrl+a
  xdotool mousemove --window "$WINDOW" 1200 700
  sleep 0.5
  shoot "english-word-chip-$look"
  app_stop

  # A table: two columns chosen from their bars, then dragged.
  python3 - "$VELTO_MD_HOME/docs/$id.xml" <<'PY'
import sys
rows = "".join("<tr>" + "".join(f"<td><p>r{r} c{c}</p></td>" for c in range(4)) + "</tr>" for r in range(4))
open(sys.argv[1], "w").write(f"<title>Table</title>\n<p>A table:</p>\n<table>{rows}</table>\n<p></p>\n")
PY
  app_start
  app_wait_window
  # The information row under the title puts the table's first row at about 266.
  xdotool mousemove --window "$WINDOW" 420 266 click 1
  sleep 0.3
  # Columns 0 to 2 from the bars above the first row, then column 1 dragged down and right.
  COL_Y=${COL_Y:-241}
  xdotool mousemove --window "$WINDOW" 420 "$COL_Y" click 1
  sleep 0.2
  xdotool keydown shift mousemove --window "$WINDOW" 620 "$COL_Y" click 1 keyup shift
  sleep 0.2
  xdotool mousemove --window "$WINDOW" 520 "$COL_Y" mousedown 1
  xdotool mousemove --window "$WINDOW" 540 "$((COL_Y + 40))" sleep 0.1 mousemove --window "$WINDOW" 600 "$((COL_Y + 90))"
  sleep 0.3
  shoot "english-column-move-$look"
  xdotool mousemove --window "$WINDOW" 520 "$COL_Y" mouseup 1
  # The insert menu of the empty paragraph below, and its column picker.
  xdotool key --window "$WINDOW" Escape
  EMPTY_Y=${EMPTY_Y:-430}
  xdotool mousemove --window "$WINDOW" 500 "$EMPTY_Y"
  sleep 0.3
  xdotool mousemove --window "$WINDOW" 350 "$EMPTY_Y" click 1
  sleep 0.3
  shoot "english-insert-menu-$look"
  xdotool mousemove --window "$WINDOW" "${COLS_X:-432}" "${COLS_Y:-735}"
  sleep 0.3
  shoot "english-column-picker-$look"
  app_stop
done
