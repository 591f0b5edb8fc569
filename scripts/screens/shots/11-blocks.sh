# Regular Chinese text beside Latin (the same weight in both looks), quotes, callouts, a
# divider, nested numbered and bulleted lists, to-dos and code blocks (Rust wrapped, Python),
# in the standard look and the tovik look, light and dark.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
cat >"$VELTO_MD_HOME/docs/$id.xml" <<'XML'
<title>Blocks</title>
<p>这是普通文字，不是粗体。 Regular Latin text beside it.</p>
<blockquote><p>A quote holds its own blocks.</p><p>Its second paragraph.</p></blockquote>
<callout emoji="💡"><p>A callout with the default colours.</p></callout>
<hr/>
<ol><li>First<ol><li>Nested a<ol><li>Deep i</li><li>Deep ii</li></ol></li><li>Nested b</li></ol></li><li>Second</li><li>Third</li></ol>
<ul><li>Disc<ul><li>Ring<ul><li>Square</li></ul></li></ul></li></ul>
<checkbox done="false">Open task</checkbox>
<checkbox done="true">Done task</checkbox>
<pre lang="rust" wrap="true"><code>fn main() {
    println!("hello, a long line that wraps when the page is narrower than the line itself {}", 1.5e-3);
}
</code></pre>
<pre lang="python"><code>def greet(name):
    # say hello
    return f"hi {name}"</code></pre>
XML

for look in standard tovik; do
  for dark in light dark; do
    tovik=false
    [ "$look" = tovik ] && tovik=true
    printf '{\n  "tovik": %s,\n  "english": false,\n  "appearance": "%s"\n}' "$tovik" "$dark" >"$VELTO_MD_HOME/preferences.json"
    app_start
    app_wait_window
    shoot "blocks-$look-$dark"
    app_stop
  done
done
