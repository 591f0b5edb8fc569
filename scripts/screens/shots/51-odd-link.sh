# Links whose address is a local file, a share or a path: a click opens nothing and says the
# link is not valid (English interface, standard look). The button is held a moment, as a
# person's click is.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
cat >"$VELTO_MD_HOME/docs/$id.xml" <<'XML'
<title>Links</title>
<p><a href="file:///etc/passwd">A local file</a></p>
<p><a href="smb://server/share">A share</a></p>
<p><a href="/etc/passwd">A path</a></p>
XML
printf '{\n  "tovik": false,\n  "english": true\n}' >"$VELTO_MD_HOME/preferences.json"

export TPX_NOBLINK=1
app_start
app_wait_window
# A click on "A local file", then on "A path" (below the information row).
xdotool mousemove --window "$WINDOW" 410 218
sleep 0.3
xdotool mousedown 1 sleep 0.15 mouseup 1
sleep 0.2
shoot odd-link-file
xdotool mousemove --window "$WINDOW" 390 288
sleep 0.3
xdotool mousedown 1 sleep 0.15 mouseup 1
sleep 0.2
shoot odd-link-path
app_stop
