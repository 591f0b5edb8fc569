# Tables and column grids in a real window, light and dark: a wide table with a header row,
# merged cells and a coloured cell, scrolled right (left shadow); the header pinned while the
# page scrolls; a column selected from its bar; a grid during a boundary drag with its
# percentage badges; and reading mode refusing a typed letter with its notice.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
python3 - "$VELTO_MD_HOME/docs/$id.xml" <<'PY'
import sys
head = "<thead><tr>" + "".join(f"<th><p>Head {c}</p></th>" for c in range(8)) + "</tr></thead>"
body = []
for r in range(1, 24):
    cells, c = [], 0
    while c < 8:
        if r == 1 and c == 0:
            cells.append('<td colspan="2" background-color="light-yellow"><p>Merged across two columns</p></td>')
            c += 2
            continue
        if r == 2 and c == 3:
            cells.append('<td rowspan="2" vertical-align="middle"><p>Two rows</p></td>')
        elif not (r == 3 and c == 3):
            cells.append(f"<td><p>r{r} c{c}</p></td>")
        c += 1
    body.append("<tr>" + "".join(cells) + "</tr>")
table = '<table><colgroup>' + '<col width="160"/>' * 8 + '</colgroup>' + head + "<tbody>" + "".join(body) + "</tbody></table>"
grid = ('<grid><column width-ratio="0.5"><p>The left column holds a paragraph of text that wraps inside its share.</p></column>'
        '<column width-ratio="0.5"><p>The right column.</p><p>Its second paragraph.</p></column></grid>')
paras = "\n".join(f"<p>Paragraph {i} below the columns.</p>" for i in range(30))
open(sys.argv[1], "w").write(f"<title>Tables and columns</title>\n<p>A wide table with a header row, merged cells and a coloured cell.</p>\n{table}\n{grid}\n{paras}\n")
PY

set_reading() {
  python3 - "$VELTO_MD_HOME/index.json" "$id" "$1" <<'PY'
import json, sys
p, doc, on = sys.argv[1], sys.argv[2], sys.argv[3] == "on"
d = json.load(open(p))
if on: d[doc]["reading"] = True
else: d[doc].pop("reading", None)
json.dump(d, open(p, "w"))
PY
}

for dark in light dark; do
  printf '{\n  "tovik": false,\n  "english": false,\n  "appearance": "%s"\n}' "$dark" >"$VELTO_MD_HOME/preferences.json"
  set_reading off
  app_start
  app_wait_window
  # The caret steps from the first paragraph into the first cell: the bars show.
  xdotool key --window "$WINDOW" Down
  sleep 0.3
  shoot "table-$dark"
  # Column 1 selected from its bar above the header row (under the information row: y 241).
  xdotool mousemove --window "$WINDOW" 610 241 click 1
  sleep 0.3
  shoot "table-column-selected-$dark"
  # The table scrolls right under the pointer: a shadow on the left edge.
  xdotool mousemove --window "$WINDOW" 800 400 click --repeat 12 7
  sleep 0.3
  shoot "table-scrolled-$dark"
  # The page scrolls down: the header row stays pinned above the rows passing under it.
  xdotool click --repeat 8 5
  sleep 0.3
  shoot "table-pinned-$dark"
  # The grid below: the pointer on the gap between its columns, then a boundary drag.
  xdotool mousemove --window "$WINDOW" 781 712
  sleep 0.3
  shoot "grid-hover-$dark"
  xdotool mousedown 1
  xdotool mousemove --window "$WINDOW" 800 712 sleep 0.1 mousemove --window "$WINDOW" 860 712
  sleep 0.3
  shoot "grid-resize-$dark"
  xdotool mouseup 1
  app_stop

  # Reading mode: a typed letter is refused with the notice and changes nothing.
  set_reading on
  app_start
  app_wait_window
  xdotool key --window "$WINDOW" Down a
  sleep 0.3
  shoot "reading-refused-$dark"
  app_stop
done
