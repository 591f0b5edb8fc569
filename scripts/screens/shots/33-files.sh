# Attachments and the document header: a PDF preview, an audio row and a card, the file
# toolbar over the selected card, the cover with its toolbar, the cover gallery, and the
# header's hover entries of a document without cover or icon.
app_start
app_wait_window
app_stop

id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$VELTO_MD_HOME/index.json")
files="$VELTO_MD_HOME/assets/files"
mkdir -p "$files/a" "$files/b" "$files/c"
# A one-page PDF, a second of silence as WAV and a small archive, made here.
python3 - "$files" <<'PY'
import sys, wave, zipfile
d = sys.argv[1]
objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 240] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
text = b"BT /F1 28 Tf 40 150 Td (Quarterly report) Tj ET 0.2 0.5 0.9 rg 40 40 320 60 re f"
objs[3] = "<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text.decode())
out = b"%PDF-1.4\n"
offs = []
for i, o in enumerate(objs):
    offs.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o.encode())
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for o in offs:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(d + "/a/report.pdf", "wb").write(out)
w = wave.open(d + "/b/voice note.wav", "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(b"\0\0" * 8000 * 3); w.close()
with zipfile.ZipFile(d + "/c/photos.zip", "w") as z:
    z.writestr("readme.txt", "hello")
PY
repo=$(cd "$(dirname "$VELTO_EXE")/../.." && pwd)
cp "$repo/assets/covers/aurora-2.jpg" "$VELTO_MD_HOME/assets/cover-shot.jpg"

write_doc() {
  cat >"$VELTO_MD_HOME/docs/$id.xml" <<XML
<title$1>Attachments</title>
<p>Files kept with this document.</p>
<figure view-type="Preview"><source path="$files/a/report.pdf" name="report.pdf"/></figure>
<figure view-type="Preview"><source path="$files/b/voice note.wav" name="voice note.wav"/></figure>
<figure view-type="Card"><source path="$files/c/photos.zip" name="photos.zip"/></figure>
<p></p>
XML
}

for dark in light dark; do
  printf '{\n  "tovik": false,\n  "english": false,\n  "appearance": "%s"\n}' "$dark" >"$VELTO_MD_HOME/preferences.json"
  write_doc ' icon="📘" cover="assets/cover-shot.jpg"'
  app_start
  app_wait_window
  # The cover's toolbar shows while the pointer is over it.
  xdotool mousemove --window "$WINDOW" 700 120
  sleep 0.5
  shoot "files-cover-$dark"
  # The gallery from the cover menu.
  xdotool mousemove --window "$WINDOW" 700 120
  sleep 0.3
  app_stop
done

for dark in light dark; do
  printf '{\n  "tovik": false,\n  "english": false,\n  "appearance": "%s"\n}' "$dark" >"$VELTO_MD_HOME/preferences.json"
  write_doc ''
  app_start
  app_wait_window
  # The hover entries of the header.
  xdotool mousemove --window "$WINDOW" 700 90
  sleep 0.5
  shoot "files-header-$dark"
  # The card, the preview (its thumbnail arrives) and the audio row.
  xdotool mousemove --window "$WINDOW" 1200 700
  sleep 1
  shoot "files-blocks-$dark"
  # The audio row and the card further down; a click on the card selects it and shows the
  # file toolbar.
  xdotool mousemove --window "$WINDOW" 780 500 click 5 click 5 click 5 click 5 click 5
  sleep 0.5
  shoot "files-audio-card-$dark"
  xdotool mousemove --window "$WINDOW" 560 577 click 1
  sleep 0.5
  shoot "files-toolbar-$dark"
  # The gallery opened from the header's entry.
  xdotool mousemove --window "$WINDOW" 780 300 click 4 click 4 click 4 click 4 click 4 click 4 click 4
  sleep 0.3
  xdotool mousemove --window "$WINDOW" 700 90
  sleep 0.3
  xdotool mousemove --window "$WINDOW" 497 83 click 1
  sleep 0.5
  shoot "files-gallery-$dark"
  app_stop
done
