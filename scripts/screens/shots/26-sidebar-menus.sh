# The sidebar's menus and dialogs in the running program over the guide library: the row
# menus of a document and a folder, the move dialog, the library search, the document menu
# with its page-width panel, a delete's confirmation, the trash page with its menu and the
# emptying's confirmation, the row menu of a Markdown file outside the library, and the row
# menu of a starred document, whose download sub-menu's PDF opens the save panel.
app_start
app_wait_window
read -r w h < <(window_size)
sleep 0.5
shoot sidebar-start

# Row menus: a document's (right press on "Organize and find your notes"), then a folder's.
xdotool mousemove --window "$WINDOW" 140 228 click 3
sleep 0.4
shoot sidebar-row-menu
# Starred from its menu, the same menu offers "Remove from favorites" inside its row, and
# the download sub-menu opens beside the wider menu; then the star is taken off again.
xdotool mousemove --window "$WINDOW" 226 379 click 1
sleep 0.5
xdotool mousemove --window "$WINDOW" 140 228 click 3
sleep 0.4
shoot sidebar-row-menu-starred
xdotool mousemove --window "$WINDOW" 210 422
sleep 0.5
shoot sidebar-row-menu-download
# Its "PDF": the save panel, named after the document; cancelled, and the menu opened again.
xdotool mousemove --window "$WINDOW" 380 390 click 1
wait_dialog
shoot_screen sidebar-row-menu-pdf
xdotool key Escape
wait_dialog_gone
xdotool mousemove --window "$WINDOW" 140 228 click 3
sleep 0.4
xdotool mousemove --window "$WINDOW" 226 379 click 1
sleep 0.5
xdotool mousemove --window "$WINDOW" 140 560 click 1
sleep 0.3
xdotool mousemove --window "$WINDOW" 140 166 click 3
sleep 0.4
shoot sidebar-folder-menu
# Its "Move to": the dialog without the folder itself among the targets.
xdotool mousemove --window "$WINDOW" 202 285 click 1
sleep 0.5
shoot sidebar-move-dialog
xdotool key --window "$WINDOW" Escape
sleep 0.3
xdotool mousemove --window "$WINDOW" 140 560 click 1
sleep 0.3

# The library search: recent documents, then the hits of a query.
xdotool key --window "$WINDOW" ctrl+j
sleep 0.5
shoot sidebar-search-recent
xdotool type --window "$WINDOW" --delay 60 "table"
sleep 0.5
shoot sidebar-search-hits
xdotool key --window "$WINDOW" Escape
sleep 0.3

# The document menu from the top bar's "…".
xdotool mousemove --window "$WINDOW" $((w - 132)) 24 click 1
sleep 0.4
shoot sidebar-doc-menu
# Its "Download as" sub-menu, the same one the row menu opens.
xdotool mousemove --window "$WINDOW" $((w - 240)) 294
sleep 0.4
shoot sidebar-doc-download
xdotool mousemove --window "$WINDOW" $((w - 240)) 69
sleep 0.4
shoot sidebar-doc-width
xdotool mousemove --window "$WINDOW" 700 500 click 1
sleep 0.3


# Deleting "Playground" from its row menu asks first; then the trash page (through the
# settings' sidebar) with the row's menu and the emptying's question.
xdotool mousemove --window "$WINDOW" 140 321 click 3
sleep 0.4
xdotool mousemove --window "$WINDOW" 197 590 click 1
sleep 0.4
shoot sidebar-confirm-delete
xdotool mousemove --window "$WINDOW" 778 445 click 1
sleep 0.5

# A folder's page; its "+" makes a document inside the folder and opens it.
xdotool mousemove --window "$WINDOW" 140 166 click 1
sleep 0.5
shoot sidebar-folder-page
xdotool mousemove --window "$WINDOW" $((w - 102)) 24 click 1
sleep 0.6
shoot sidebar-folder-new-doc
xdotool mousemove --window "$WINDOW" 73 775 click 1
sleep 0.5
xdotool mousemove --window "$WINDOW" 65 229 click 1
sleep 0.6
xdotool mousemove --window "$WINDOW" 1231 109 click 1
sleep 0.4
shoot sidebar-trash-menu
xdotool mousemove --window "$WINDOW" 700 500 click 1
sleep 0.3
xdotool mousemove --window "$WINDOW" 1176 24 click 1
sleep 0.4
shoot sidebar-confirm-empty
app_stop

# A Markdown file outside the library: its row menu.
mkdir -p "$HOME/notes"
printf '# Packing list\n\nPassport\n' >"$HOME/notes/packing.md"
app_start "$HOME/notes/packing.md"
app_wait_window
sleep 0.8
xdotool mousemove --window "$WINDOW" 72 365 click 3
sleep 0.4
shoot sidebar-local-menu
# "Remove from list", then Ctrl+Z lists the file again.
xdotool mousemove --window "$WINDOW" 161 484 click 1
sleep 0.5
shoot sidebar-local-removed
xdotool key --window "$WINDOW" ctrl+z
sleep 0.8
shoot sidebar-local-undo
app_stop
