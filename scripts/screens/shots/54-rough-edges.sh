# A day's rough edges, each in the real window: the information row under a document's title
# and the header entry that brings it back once hidden; F10 on the settings page; the
# application menu and the file panel in the dark look; the sidebar's scrollbar over a long
# tree; a library search that lists a folder with a folder's icon.
app_start
app_wait_window
sleep 0.5
shoot info-row
# The pointer over the row shows its hide control; a click on it hides the row and the header's
# entry appears while the pointer is over the header.
xdotool mousemove --window "$WINDOW" ${INFO_X:-420} ${INFO_Y:-167}
sleep 0.4
shoot info-row-hover
xdotool mousemove --window "$WINDOW" ${HIDE_X:-493} ${INFO_Y:-167} click 1
sleep 0.4
xdotool mousemove --window "$WINDOW" 700 100
sleep 0.4
shoot info-row-hidden
# Settings: no menu button there; F10 opens the menu under the top bar's left edge.
xdotool key --window "$WINDOW" ctrl+comma
sleep 0.8
xdotool key --window "$WINDOW" F10
sleep 0.8
shoot_screen settings-f10
xdotool key Escape
app_stop

# A long tree: 300 more documents at the top level, and a folder whose name the search finds.
python3 - "$VELTO_MD_HOME" <<'PY'
import json, os, sys, uuid
root = sys.argv[1]
path = os.path.join(root, "index.json")
index = json.load(open(path))
base = max(v.get("modified", 0) for v in index.values())
order = max([v.get("root_order", 0) for v in index.values()] + [0])
for i in range(300):
    doc = str(uuid.uuid4())
    order += 1
    index[doc] = {"root_order": order, "created": base + i, "modified": base + i, "pinned": False,
                  "opened": 0, "catalogue_closed": True}
    with open(os.path.join(root, "docs", doc + ".xml"), "w") as f:
        f.write("<title>Row %d</title>\n<p>Text of row %d.</p>\n" % (i, i))
folder = str(uuid.uuid4())
order += 1
index[folder] = {"folder": "Budget folder", "root_order": order, "created": base, "modified": base,
                 "pinned": False, "opened": 0, "catalogue_closed": True}
json.dump(index, open(path, "w"), indent=2)
PY
printf '{\n  "appearance": "dark",\n  "english": true\n}' >"$VELTO_MD_HOME/preferences.json"
app_start
app_wait_window
sleep 0.5
xdotool mousemove --window "$WINDOW" 150 400
sleep 0.4
shoot sidebar-scrollbar-dark
xdotool key --window "$WINDOW" F10
sleep 0.8
shoot_screen menu-dark
xdotool key Escape
sleep 0.3
xdotool key --window "$WINDOW" ctrl+j
sleep 0.6
xdotool type --window "$WINDOW" --delay 40 "Budget"
sleep 0.8
shoot library-search-folder
xdotool key Escape
sleep 0.3
# The open panel of "Open Markdown file" in the dark look.
xdotool key --window "$WINDOW" ctrl+o
sleep 1.2
shoot_screen file-panel-dark
xdotool key Escape
app_stop
