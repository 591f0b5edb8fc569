# The guide "Welcome to Velto.md" scrolled to its end: the links under "Read on" and the
# document-link chips show the titles of the other guides.
app_start
app_wait_window
app_stop

python3 - "$VELTO_MD_HOME" <<'PY'
import json, os, sys
home = sys.argv[1]
path = os.path.join(home, "index.json")
index = json.load(open(path))
for k, v in index.items():
    if "folder" in v:
        continue
    doc = open(os.path.join(home, "docs", k + ".xml"), encoding="utf-8").read()
    if "Welcome to Velto.md" in doc.split("</title>")[0]:
        v["opened"] = 9999999999999
json.dump(index, open(path, "w"))
PY
printf '{\n  "english": true\n}' >"$VELTO_MD_HOME/preferences.json"
app_start
app_wait_window
xdotool mousemove --window "$WINDOW" 900 400
for _ in $(seq 1 60); do xdotool click --window "$WINDOW" 5; done
sleep 1
shoot doc-links
