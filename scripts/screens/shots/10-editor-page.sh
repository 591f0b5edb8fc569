# The editor page of a document with an empty title, numbered headings of levels 1 to 5 and
# paragraphs, with a text selection and its word count, in the standard look and then in the
# tovik look (Chinese interface).
app_start
app_wait_window
app_stop

# The document the window opens at start (the one opened last) becomes the fixture.
id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
cat >"$VELTO_MD_HOME/docs/$id.xml" <<'XML'
<title></title>
<h1 seq="auto">第一章 概述</h1>
<p>这一段是正文，用来看段落的字号、行高和页边距。A paragraph of body text that wraps across the page to show the line height and the margins of the page.</p>
<h2 seq="auto">Second level heading</h2>
<p>Another paragraph below the second heading.</p>
<h3 seq="auto">Third level</h3>
<h4 seq="auto">Fourth level</h4>
<h5 seq="auto">Fifth level</h5>
<p>The last paragraph of the page.</p>
XML

for look in standard tovik; do
  tovik=false
  [ "$look" = tovik ] && tovik=true
  printf '{\n  "tovik": %s,\n  "english": false\n}' "$tovik" >"$VELTO_MD_HOME/preferences.json"
  app_start
  app_wait_window
  # Focus the page with a press in the header, then select from the caret (at the start of
  # the title) down over a few lines: the word count shows in the corner.
  xdotool mousemove --window "$WINDOW" 900 130 click 1
  sleep 0.3
  xdotool key --window "$WINDOW" shift+Down shift+Down shift+Down
  shoot "editor-page-$look"
  app_stop
done
