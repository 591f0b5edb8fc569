# A folder of Markdown notes imported through the home page's import menu and the folder
# dialog: a formula written over several lines, pictures inside a paragraph, a list item and a
# table cell, and one picture whose file is missing. Then the library folder is moved to
# another place and opened from there: the pictures still show.
notes="$HOME/notes"
mkdir -p "$notes/img"
gradient_png "$notes/img/chart.png"
cat >"$notes/Report.md" <<'EOF'
# Report

Intro with ![chart](img/chart.png) a picture inside the text.

$$
\begin{aligned}
  \int_0^1 x^2\,dx &= \frac{1}{3} \\
  e^{i\pi} + 1 &= 0
\end{aligned}
$$

- A list item ![chart](img/chart.png)

![lost](img/missing.png)

| Name | Picture |
| --- | --- |
| chart | ![chart](img/chart.png) |
EOF

app_start
app_wait_window
read -r w _ < <(window_size)
# Home, then the import button at the right end of its header, then "Import Folder…".
sleep 0.8
xdotool mousemove --window "$WINDOW" 140 67 click 1
sleep 0.8
shoot import-notes-home
xdotool mousemove --window "$WINDOW" $((w - 89)) 24 click 1
sleep 0.4
shoot import-notes-menu
xdotool mousemove --window "$WINDOW" $((w - 200)) 99 click 1
sleep 1.5
MAIN=$WINDOW
wait_window_named "Find Directory"
xdotool windowfocus "$WINDOW"
sleep 0.3
xdotool type --window "$WINDOW" --delay 20 "$notes"
sleep 0.3
shoot import-notes-dialog
# Enter through the server, press and release alike. Sent to the dialog's window, the release
# would come after the dialog closed on the press: the server would then hold Enter down and
# repeat it into the main window, into the page opened next.
xdotool key Return
WINDOW=$MAIN
wait_dialog_gone
sleep 1.2
shoot import-notes-done

# The imported document, opened from the sidebar: the picture between the paragraph's parts,
# the formula, the list item's picture, the missing picture's broken state and the table cell
# as written.
xdotool mousemove --window "$WINDOW" 87 166 click 1
sleep 1.2
shoot import-notes-report
xdotool mousemove --window "$WINDOW" 760 450 click --repeat 8 --delay 30 5
sleep 0.8
shoot import-notes-report-end
xdotool mousemove --window "$WINDOW" 760 450 click --repeat 8 --delay 30 5
sleep 0.8
shoot import-notes-report-table
app_stop

# The library folder moved elsewhere and opened from there.
moved="$HOME/moved/library"
mkdir -p "$(dirname "$moved")"
mv "$VELTO_MD_HOME" "$moved"
export VELTO_MD_HOME="$moved"
app_start
app_wait_window
sleep 0.8
# Its pictures still show, and the file names them relative to the library.
xdotool mousemove --window "$WINDOW" 87 166 click 1
sleep 1.2
shoot import-notes-moved
grep -q '](assets/' "$VELTO_MD_HOME"/docs/*.md || fail "the imported document does not name its pictures relative to the library"
# The missing picture's file put where its address points: the picture comes back.
cp "$notes/img/chart.png" "$notes/img/missing.png"
xdotool mousemove --window "$WINDOW" 760 450 click --repeat 16 --delay 30 5
sleep 0.8
shoot import-notes-found
app_stop
