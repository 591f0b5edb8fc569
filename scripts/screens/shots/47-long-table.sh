# A document holding a pasted table of 30,000 rows by 10 columns (300,000 cells): the first
# rows with the caret in a cell, the last rows after Ctrl+Down (the end of the document), and
# the page after bursts of letters typed in a cell far down the table. Every letter typed
# must reach the saved document; the time each burst took to show is printed.
# A Markdown file outside the library, opened in place (the library's own format keeps a
# table this large as an element it does not edit).
mkdir -p "$HOME/notes"
doc="$HOME/notes/figures.md"
python3 - "$doc" <<'PY'
import sys
lines = ["The figures below came from a spreadsheet.", "",
         "| " + " | ".join(f"Column {c}" for c in range(10)) + " |",
         "|" + "---|" * 10]
lines += ["| " + " | ".join(f"r{r} c{c}" for c in range(10)) + " |" for r in range(30000)]
lines += ["", "After the table.", ""]
open(sys.argv[1], "w").write("\n".join(lines))
PY

mkdir -p "$VELTO_MD_HOME"
printf '{\n  "tovik": false,\n  "english": true,\n  "appearance": "light"\n}' >"$VELTO_MD_HOME/preferences.json"
app_start "$doc"
app_wait_window
sleep 1

# Types a word and waits for the window to change, reporting how long that took.
type_and_time() {
  local before after start
  before=$(import -window "$WINDOW" -depth 8 rgb:- 2>/dev/null | md5sum)
  start=$(date +%s%N)
  xdotool type --window "$WINDOW" --delay 20 "$1"
  for _ in $(seq 1 100); do
    after=$(import -window "$WINDOW" -depth 8 rgb:- 2>/dev/null | md5sum)
    [ "$after" != "$before" ] && break
    sleep 0.05
  done
  echo "  '$1' on screen $((($(date +%s%N) - start) / 1000000)) ms after typing began"
}

# Into the first body row's first cell (below the information row), and type there.
xdotool mousemove --window "$WINDOW" 420 305 click 1
type_and_time "typedtop"
shoot "long-table-top"

xdotool key --window "$WINDOW" ctrl+Down
sleep 0.5
shoot "long-table-end"

# Forty pages up from the end, a click into a cell and a burst of letters there.
for _ in $(seq 1 40); do xdotool key --window "$WINDOW" Page_Up; done
xdotool mousemove --window "$WINDOW" 700 400 click 1
type_and_time "quickbrownfox"
type_and_time "jumpsover"
shoot "long-table-middle"

for word in typedtop quickbrownfox jumpsover; do
  wait_for 20 grep -q "$word" "$doc" || fail "'$word' typed but not saved whole"
done
echo "  every letter typed was saved"
