# Native dialogs and the menu popup opened by mouse (and by keys) while the pointer rests on the
# editor page, where opening them makes Qt send the window leave and focus events: "/image" and
# "/file" with Enter and by a click on their slash-menu row, each chosen file inserted; the
# viewer's download; the cover's upload; the print dialog, printed to a PDF file; F10; and the
# menu's "Import Folder…" twice. The program stays up, its log shows no nested update, and the
# saved document holds what was inserted (Chinese interface, standard look).
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
file="$VELTO_MD_HOME/docs/$id.xml"
cat >"$file" <<'XML'
<title>对话框</title>
<p>First paragraph of the page.</p>
<p></p>
XML
printf '{\n  "tovik": false,\n  "english": false\n}' >"$VELTO_MD_HOME/preferences.json"
pic="$HOME/gradient.png"
gradient_png "$pic"
printf '%%PDF-1.4\n' >"$HOME/report.pdf"
printf 'PK\005\006%018d' 0 >"$HOME/photos.zip"
for f in Trip Work; do
  mkdir -p "$HOME/$f"
  printf '# %s\n\nnotes\n' "$f" >"$HOME/$f/plan.md"
done

# Where things are in the 1280 x 800 window: the end of the first paragraph, the first row of
# the slash menu opened there, the empty paragraph below it, a point on the page.
P1_X=${P1_X:-1000}
P1_Y=${P1_Y:-218}
ROW_X=${ROW_X:-640}
ROW_Y=${ROW_Y:-284}
EMPTY_Y=${EMPTY_Y:-253}
PAGE_X=${PAGE_X:-700}
PAGE_Y=${PAGE_Y:-420}

export TPX_NOBLINK=1
app_start
app_wait_window

# "/image" and Enter in the empty paragraph.
xdotool mousemove --window "$WINDOW" 600 "$EMPTY_Y" click 1
sleep 0.3
xdotool type --delay 40 "/image"
sleep 0.4
xdotool key --window "$WINDOW" Return
wait_dialog
shoot_screen dialogs-image-dialog
dialog_choose "$pic"
app_survived

# At the end of the first paragraph, each inserted right after it: "/file" and Enter, then
# "/image" and "/file" by a click on their row.
slash_at_p1() {
  xdotool mousemove --window "$WINDOW" "$P1_X" "$P1_Y" click 1
  sleep 0.3
  xdotool type --delay 40 " /$1"
  sleep 0.5
}
slash_at_p1 file
xdotool key --window "$WINDOW" Return
wait_dialog
dialog_choose "$HOME/report.pdf"
app_survived
slash_at_p1 image
shoot dialogs-slash-menu
xdotool mousemove --window "$WINDOW" "$ROW_X" "$ROW_Y" click 1
wait_dialog
dialog_choose "$pic"
app_survived
slash_at_p1 file
xdotool mousemove --window "$WINDOW" "$ROW_X" "$ROW_Y" click 1
wait_dialog
dialog_choose "$HOME/photos.zip"
app_survived
xdotool mousemove --window "$WINDOW" "$PAGE_X" "$PAGE_Y"
sleep 0.5
shoot dialogs-inserted

# The viewer of the picture right below the first paragraph, its download button.
PIC_Y=${PIC_Y:-516}
xdotool mousemove --window "$WINDOW" 690 "$PIC_Y" click 1
sleep 0.4
xdotool mousemove --window "$WINDOW" 690 "$PIC_Y" click 1
sleep 1
# A move shows the viewer's controls.
xdotool mousemove --window "$WINDOW" 640 600
sleep 0.2
xdotool mousemove --window "$WINDOW" 650 610
sleep 0.5
shoot dialogs-viewer
DOWNLOAD_X=${DOWNLOAD_X:-771}
DOWNLOAD_Y=${DOWNLOAD_Y:-758}
xdotool mousemove --window "$WINDOW" "$DOWNLOAD_X" "$DOWNLOAD_Y" click 1
wait_dialog
shoot_screen dialogs-download-dialog
dialog_choose "$HOME/saved-picture.png"
wait_for 10 test -s "$HOME/saved-picture.png" || fail "the picture was not saved"
app_survived
xdotool key --window "$WINDOW" Escape
sleep 0.5

# The whole document written, then the print dialog from the document menu, printed to a file.
xdotool key --window "$WINDOW" ctrl+s
sleep 0.5
[ "$(grep -c '<img ' "$file")" = 2 ] || fail "two pictures were not saved: $(cat "$file")"
[ "$(grep -c '<figure ' "$file")" = 2 ] || fail "two files were not saved: $(cat "$file")"
xdotool mousemove --window "$WINDOW" 1148 24 click 1
sleep 0.6
xdotool mousemove --window "$WINDOW" 1015 337 click 1
wait_dialog
shoot_screen dialogs-print-dialog
xdotool key Return
wait_dialog_gone
wait_for 30 test -s "$HOME/对话框.pdf" || fail "the print to a file wrote nothing"
app_survived
# The printed file: the printable page's text, not a picture of each sheet, laid out for the
# paper with its margins.
printed="$HOME/对话框.pdf"
pdftotext "$printed" - | grep -q '[^[:space:]]' || fail "the printed file holds no text"
[ "$(pdfimages -list "$printed" | awk 'NR > 2 && $4 > 1500' | wc -l)" = 0 ] || fail "the printed file holds pictures of its sheets"
pdftoppm -r 80 -f 1 -l 1 -singlefile -png "$printed" "$SCREENS_OUT/dialogs-printed-page"
echo "  wrote dialogs-printed-page.png"

# F10 with the pointer on the page: the menu popup under its button.
xdotool mousemove --window "$WINDOW" "$PAGE_X" "$PAGE_Y"
sleep 0.3
xdotool key --window "$WINDOW" F10
sleep 0.6
shoot_screen dialogs-menu-popup
xdotool key Escape
sleep 0.4
refocus
app_survived

# The cover's upload, from the header's entry and the panel's upload tab, the page scrolled to
# its top first.
xdotool mousemove --window "$WINDOW" "$PAGE_X" "$PAGE_Y" click --repeat 15 --delay 30 4
sleep 0.5
xdotool mousemove --window "$WINDOW" "$PAGE_X" 90
sleep 0.6
xdotool mousemove --window "$WINDOW" 497 82 click 1
sleep 0.6
xdotool mousemove --window "$WINDOW" 575 122 click 1
sleep 0.6
xdotool mousemove --window "$WINDOW" 725 366 click 1
wait_dialog
dialog_choose "$pic"
sleep 1
# The cover pushed the selected picture down and the page followed it: back to the top.
xdotool key --window "$WINDOW" Escape
xdotool mousemove --window "$WINDOW" "$PAGE_X" "$PAGE_Y" click --repeat 15 --delay 30 4
sleep 0.5
shoot dialogs-cover
app_survived

# "Import Folder…" from the header's menu (the Qt popup, its "File" submenu), then again from
# the import button of the folder's page that the first import opened.
MENU_FILE_X=${MENU_FILE_X:-1200}
MENU_FILE_Y=${MENU_FILE_Y:-77}
IMPORT_X=${IMPORT_X:-1312}
IMPORT_Y=${IMPORT_Y:-177}
xdotool mousemove --window "$WINDOW" 1256 24 click 1
sleep 0.6
xdotool mousemove --window "$WINDOW" "$MENU_FILE_X" "$MENU_FILE_Y"
sleep 0.6
shoot_screen dialogs-import-menu
xdotool mousemove --window "$WINDOW" "$IMPORT_X" "$IMPORT_Y" click 1
wait_dialog
dialog_choose "$HOME/Trip"
sleep 1
app_survived
xdotool mousemove --window "$WINDOW" 1110 24 click 1
sleep 0.6
xdotool mousemove --window "$WINDOW" 991 99 click 1
wait_dialog
shoot_screen dialogs-folder-dialog
dialog_choose "$HOME/Work"
sleep 1
app_survived
xdotool mousemove --window "$WINDOW" "$PAGE_X" "$PAGE_Y"
sleep 0.5
shoot dialogs-folders-imported
python3 - "$VELTO_MD_HOME/index.json" <<'PY' || fail "the imported folders are not in the library"
import json, sys
d = json.load(open(sys.argv[1]))
names = {v["folder"] for v in d.values() if "folder" in v}
sys.exit(0 if {"Trip", "Work"} <= names else 1)
PY
app_survived
app_stop
