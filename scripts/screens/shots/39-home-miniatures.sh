# Home cards with miniatures of every common block kind (headings, lists, a to-do, code, a
# table, formulas, an image, a quote, a callout, a countdown), light and dark.
app_start
app_wait_window
app_stop

ids=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(" ".join(k for _,k in sorted(((v.get("opened",0),k) for k,v in d.items() if "folder" not in v and not v.get("parent")), reverse=True)[:2]))' "$VELTO_MD_HOME/index.json")
set -- $ids
mkdir -p "$VELTO_MD_HOME/images"
convert -size 600x300 gradient:'#3A85F7-#F7C548' "$VELTO_MD_HOME/images/sky.png"
cat >"$VELTO_MD_HOME/docs/$1.xml" <<'XML'
<title>Miniatures</title>
<h1>Release plan</h1>
<p>Energy <latex>E = mc^2</latex> and a sum <latex>\sum_{k=1}^{n} k</latex> inline.</p>
<ul><li>Disc<ul><li>Ring<ul><li>Square</li></ul></li></ul></li></ul>
<ol><li>First</li><li>Second</li></ol>
<checkbox done="true">Done task</checkbox>
<pre lang="Python"><code>def greet(name):
    # say hello
    return f"hi {name}"</code></pre>
<table><colgroup><col width="160"/><col width="160"/><col width="160"/></colgroup><thead><tr><th><p>Name</p></th><th><p>Size</p></th><th><p>Done</p></th></tr></thead><tbody><tr><td><p>alpha</p></td><td><p>12</p></td><td><p>yes</p></td></tr><tr><td><p>beta</p></td><td><p>7</p></td><td><p>no</p></td></tr></tbody></table>
<p><latex>\begin{equation}\int_0^1 x\,dx = \frac{1}{2}\end{equation}</latex></p>
<img path="images/sky.png" width="400"/>
XML
cat >"$VELTO_MD_HOME/docs/$2.xml" <<'XML'
<title>Notes</title>
<img path="images/sky.png"/>
<h2>Quote and callout</h2>
<blockquote><p>A quote holds its own blocks.</p></blockquote>
<callout emoji="💡"><p>A callout with the default colours.</p></callout>
<hr/>
<pre><code></code></pre>
XML

for dark in light dark; do
  printf '{\n  "english": false,\n  "appearance": "%s"\n}' "$dark" >"$VELTO_MD_HOME/preferences.json"
  app_start
  app_wait_window
  xdotool mousemove --window "$WINDOW" 140 67 click 1
  sleep 1
  shoot "home-miniatures-$dark"
  app_stop
done
