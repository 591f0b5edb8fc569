# Typing into large Markdown files does not stall while they are saved: a 100,000-line notes
# file and a 10,000-block file, each opened in place and typed into for about eight seconds
# (the saves come at least every 2 s), key after key timed until the caret's line changes on
# screen. The figures are printed; the typed text reaches each file, and the file's other
# lines keep their source as it was written.
KEY_LATENCY="$(dirname "$CLOSE_WINDOW")/key-latency"
cc -O1 -o "$KEY_LATENCY" "$(dirname "$BASH_SOURCE")/../key-latency.c" -lX11 -lXtst

mkdir -p "$HOME/notes"
python3 - "$HOME/notes" <<'PY'
import sys
out = sys.argv[1]
# Headings, marked paragraphs with links, nested lists, numbered steps, to-dos, quotes, code
# and tables, written the way people write them (with "*" bullets, as another tool might).
parts = ["Opening words of the notes.\n\n"]
lines = 0
n = 0
while lines < 100000:
    k = str(n)
    parts.append("## Section " + k + "\n\n"
                 "Lorem ipsum dolor sit amet, **consectetur** adipiscing elit, sed do *eiusmod tempor* "
                 "incididunt. See [the page](https://example.com/p/" + k + ") for `details`.\n\n"
                 "* first point\n* second point with _emphasis_\n  * nested detail\n* third\n\n"
                 "1. step one\n2. step two\n\n- [ ] open task " + k + "\n- [x] done task\n\n"
                 "> A quoted remark that spans\n> two lines.\n\n"
                 "```python\ndef f(x):\n    return x * " + k + "\n```\n\n"
                 "| name | value |\n|---|---:|\n| a | 1 |\n\n---\n\n")
    lines += 28
    n += 1
open(out + "/big.md", "w").write("".join(parts))
blocks = ["Opening words of the notes.\n"]
for k in range(10000):
    blocks.append(("Paragraph %d with __strong__ words.\n" % k) if k % 2 == 0 else ("* item %d\n" % k))
open(out + "/blocks.md", "w").write("\n".join(blocks))
PY

export TPX_NOBLINK=1
FIRST_LINE_Y=186
for name in big blocks; do
  file="$HOME/notes/$name.md"
  app_start "$file"
  app_wait_window
  shoot "typing-$name-md-opened" >/dev/null
  # The end of the opening line, the page's first line under the title; what is typed wraps
  # onto the lines below it.
  xdotool mousemove --window "$WINDOW" 1000 "$FIRST_LINE_Y" click 1
  sleep 0.3
  figures=$("$KEY_LATENCY" "$WINDOW" 200 40 $((FIRST_LINE_Y - 14)) 120) || fail "typing did not show"
  echo "  $name.md: $(wc -l <"$file") lines; $figures"
  wait_for 10 grep -q "notes\.x x" "$file" || fail "the typed text is not in $name.md"
  grep -q '^\* first point\|^\* item 1$' "$file" || fail "$name.md lost its own list marks"
  shoot "typing-$name-md"
  app_stop
done
