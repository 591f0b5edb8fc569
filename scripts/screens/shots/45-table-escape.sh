# The table toolbar after Escape: a row selected from its bar shows the toolbar; its turn-into
# menu opened and closed with Escape hides it; a press on a column bar shows it again with its
# delete button (Chinese interface, standard look).
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
python3 - "$VELTO_MD_HOME/docs/$id.xml" <<'PY'
import sys
rows = "".join("<tr>" + "".join(f"<td><p>r{r} c{c}</p></td>" for c in range(3)) + "</tr>" for r in range(4))
open(sys.argv[1], "w").write("<title>表格</title>\n<p>A paragraph above the table.</p>\n"
                             f'<table><colgroup><col width="160"/><col width="160"/><col width="160"/></colgroup><tbody>{rows}</tbody></table>\n'
                             "<p>A paragraph below the table.</p>\n")
PY
printf '{\n  "tovik": false,\n  "english": false\n}' >"$VELTO_MD_HOME/preferences.json"

export TPX_NOBLINK=1
app_start
app_wait_window
# The caret into the first cell: the bars show.
xdotool key --window "$WINDOW" Down
sleep 0.3
shoot table-escape-bars
# Row 2 from its bar (below the information row): the toolbar above it.
xdotool mousemove --window "$WINDOW" 365 344 click 1
sleep 0.3
shoot table-escape-row
# Its turn-into menu, closed with Escape: the toolbar goes with it.
xdotool mousemove --window "$WINDOW" 490 288 click 1
sleep 0.3
shoot table-escape-menu
xdotool key --window "$WINDOW" Escape
sleep 0.3
shoot table-escape-closed
# Column 1 from its bar: the toolbar is back, with the delete button.
xdotool mousemove --window "$WINDOW" 610 241 click 1
sleep 0.3
shoot table-escape-column
# A second press on the column bar (the selection's own bar) keeps it.
xdotool mousemove --window "$WINDOW" 610 241 click 1
sleep 0.3
shoot table-escape-column-again
app_stop
