# In-document navigation in one document: the outline docked beside the page, a folded
# heading, a code block with its header bar and caption, a done to-do, a sub-page list, the
# find bar with hits (Ctrl+F), an "@" mention list, and the references area at the end.
app_start
app_wait_window
app_stop

read -r id other < <(python3 - "$VELTO_MD_HOME" <<'PY'
import json, os, sys
home = sys.argv[1]
index = json.load(open(os.path.join(home, "index.json")))
docs = sorted(((v.get("opened", 0), k) for k, v in index.items() if "folder" not in v), reverse=True)
print(docs[0][1], docs[1][1])
PY
)
cat >"$VELTO_MD_HOME/docs/$id.xml" <<XML
<title>Field notes</title>
<h1>Planning</h1>
<p>We plan the trip in spring; the plan needs a budget and a plan B.</p>
<h2>Budget</h2>
<p>Keep the budget plan short. See <cite type="doc" doc-id="$other">the other guide</cite>.</p>
<h2 folded="true">Archive</h2>
<p>Old plans hidden under the folded heading.</p>
<h1>Tasks</h1>
<checkbox done="true">Book the plan review</checkbox>
<checkbox done="false">Pack the bags</checkbox>
<pre lang="python" caption="plan.py"><code>def plan(days):
    return [day for day in range(days)]</code></pre>
<sub-page-list/>
<p>The end of the plan.</p>
XML
# Another document links here, so the references area has a backlink.
python3 - "$VELTO_MD_HOME" "$id" "$other" <<'PY'
import json, os, sys
home, me, other = sys.argv[1:4]
path = os.path.join(home, "docs", other + ".xml")
text = open(path, encoding="utf-8").read()
text = text.rstrip() + '\n<p>Back to <cite type="doc" doc-id="%s">Field notes</cite> for the plan.</p>\n' % me
open(path, "w", encoding="utf-8").write(text)
ipath = os.path.join(home, "index.json")
index = json.load(open(ipath))
index[me]["catalogue_closed"] = False
json.dump(index, open(ipath, "w"))
PY
printf '{\n  "english": false\n}' >"$VELTO_MD_HOME/preferences.json"

app_start
app_wait_window
sleep 0.5
# The pointer over the code block shows its header bar.
xdotool mousemove --window "$WINDOW" 900 600
sleep 0.3
shoot nav-outline

xdotool key --window "$WINDOW" ctrl+f
sleep 0.3
xdotool type --window "$WINDOW" "plan"
sleep 0.3
shoot nav-find
xdotool key --window "$WINDOW" Escape

# The caret into the first paragraph's end, then "@".
xdotool key --window "$WINDOW" Down Down End
xdotool type --window "$WINDOW" " @"
sleep 0.3
shoot nav-mention
xdotool key --window "$WINDOW" Escape

# At the end of the document the line is near the window's bottom: the list opens above it.
xdotool key --window "$WINDOW" ctrl+Down End
xdotool type --window "$WINDOW" " @"
sleep 0.3
shoot nav-mention-above
xdotool key --window "$WINDOW" Escape

# A narrow window: the open outline floats over the page.
xdotool windowsize "$WINDOW" 900 800
sleep 0.8
shoot nav-outline-floating
app_stop

# The find bar with its replace row in the English interface, light and dark: the longer
# labels fit their buttons.
for look in light dark; do
  printf '{\n  "english": true,\n  "appearance": "%s"\n}' "$look" >"$VELTO_MD_HOME/preferences.json"
  app_start
  app_wait_window
  xdotool mousemove --window "$WINDOW" 900 400 click 1
  xdotool key --window "$WINDOW" ctrl+shift+h
  sleep 0.3
  xdotool type --window "$WINDOW" "plan"
  sleep 0.3
  shoot "nav-find-en-$look"
  app_stop
done

# A short version of the document, so the references area below it is in view.
cat >"$VELTO_MD_HOME/docs/$id.xml" <<XML
<title>Field notes</title>
<h1>Planning</h1>
<p>See <cite type="doc" doc-id="$other">the other guide</cite> for the plan.</p>
XML
app_start
app_wait_window
sleep 0.5
shoot nav-refs
app_stop
