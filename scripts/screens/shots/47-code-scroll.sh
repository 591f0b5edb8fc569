# An unwrapped code block with a line longer than the page: End and typing scroll the code
# sideways so that what is typed shows; Home brings the start back; a shifted wheel scrolls it
# sideways again (English interface, standard look).
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
python3 - "$VELTO_MD_HOME/docs/$id.xml" <<'PY'
import sys
long = "values = [" + ", ".join(str(i * 7) for i in range(60)) + "]"
open(sys.argv[1], "w").write("<title>Code</title>\n<p>A paragraph above the code.</p>\n"
                             f'<pre lang="python"><code>def main():\n    {long}\n    return values</code></pre>\n'
                             "<p>A paragraph below the code.</p>\n")
PY
printf '{\n  "tovik": false,\n  "english": true\n}' >"$VELTO_MD_HOME/preferences.json"

export TPX_NOBLINK=1
app_start
app_wait_window
# Into the long line (below the information row), to its end, and type: the code scrolls
# with the caret.
xdotool mousemove --window "$WINDOW" 600 312 click 1
sleep 0.2
xdotool key --window "$WINDOW" End
xdotool type --window "$WINDOW" --delay 40 ", 999]  # typed at the end"
sleep 0.3
shoot code-scroll-typed
xdotool key --window "$WINDOW" Home
sleep 0.3
shoot code-scroll-home
# A shifted wheel over the code scrolls it sideways; a plain one scrolls the page.
xdotool mousemove --window "$WINDOW" 800 318 keydown shift click --repeat 4 5 keyup shift
sleep 0.3
shoot code-scroll-wheel
app_stop
