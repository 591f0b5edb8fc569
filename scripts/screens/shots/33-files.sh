# Attachments and the document header: a PDF preview, an audio row and a card, the file
# toolbar over the selected card, the cover with its toolbar, the cover gallery, the
# header's hover entries of a document without cover or icon, and the thumbnails of a text
# file, a code file, a video and an office document.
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

# Thumbnails of other kinds: the first lines of a text and a code file, a video's frame
# (ffmpegthumbnailer) and the picture an office document carries (its freedesktop thumbnailer).
mkdir -p "$files/d" "$files/e" "$files/f" "$files/g"
printf 'Shopping list\n\n- bread\n- 牛奶 and tea\n- apples\n\nCall the plumber on Monday.\n' >"$files/d/notes.txt"
printf 'def greet(name):\n    """Say hello."""\n    return f"hi {name}"\n\n\nfor who in ["Ann", "Bo"]:\n\tprint(greet(who))\n' >"$files/e/main.py"
convert -size 320x180 gradient:'#2080c0-#f0a040' "$HOME/frame.jpg"
python3 - "$files" "$HOME/frame.jpg" <<'PY'
import struct, sys, zipfile, zlib
d, jpg = sys.argv[1], open(sys.argv[2], "rb").read()
# A Motion JPEG AVI of ten equal frames.
w, h, n = 320, 180, 10
def chunk(i, data):
    return i + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
def lst(t, data):
    return chunk(b"LIST", t + data)
avih = struct.pack("<IIIIIIIIII4I", 40000, 0, 0, 0x10, n, 0, 1, len(jpg), w, h, 0, 0, 0, 0)
strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"MJPG", 0, 0, 0, 0, 1, 25, 0, n, len(jpg), 0xFFFFFFFF, 0, 0, 0, w, h)
strf = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, struct.unpack("<I", b"MJPG")[0], w * h * 3, 0, 0, 0, 0)
hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
frames, idx, off = b"", b"", 4
for _ in range(n):
    c = chunk(b"00dc", jpg)
    idx += struct.pack("<4sIII", b"00dc", 0x10, off, len(jpg))
    off += len(c)
    frames += c
body = b"AVI " + hdrl + lst(b"movi", frames) + chunk(b"idx1", idx)
open(d + "/f/clip.mp4", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
# An OpenDocument text carrying its thumbnail.
def png(w, h):
    rows = b"".join(b"\0" + bytes((250, 250, 250)) * w if 8 < y < h - 8 else b"\0" + bytes((60, 90, 160)) * w for y in range(h))
    def ch(t, data):
        return struct.pack(">I", len(data)) + t + data + struct.pack(">I", zlib.crc32(t + data) & 0xFFFFFFFF)
    return b"\x89PNG\r\n\x1a\n" + ch(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + ch(b"IDAT", zlib.compress(rows)) + ch(b"IEND", b"")
with zipfile.ZipFile(d + "/g/report.odt", "w", zipfile.ZIP_STORED) as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.text")
    z.writestr("Thumbnails/thumbnail.png", png(180, 256))
PY
for dark in light dark; do
  printf '{\n  "tovik": false,\n  "english": true,\n  "appearance": "%s"\n}' "$dark" >"$VELTO_MD_HOME/preferences.json"
  cat >"$VELTO_MD_HOME/docs/$id.xml" <<XML
<title>Thumbnails</title>
<figure view-type="Preview"><source path="$files/d/notes.txt" name="notes.txt"/></figure>
<figure view-type="Preview"><source path="$files/e/main.py" name="main.py"/></figure>
<figure view-type="Preview"><source path="$files/f/clip.mp4" name="clip.mp4"/></figure>
<figure view-type="Preview"><source path="$files/g/report.odt" name="report.odt"/></figure>
<p></p>
XML
  app_start
  app_wait_window
  xdotool mousemove --window "$WINDOW" 1200 700
  sleep 2
  shoot "files-thumbs-$dark"
  xdotool mousemove --window "$WINDOW" 780 500 click 5 click 5 click 5 click 5 click 5 click 5 click 5 click 5
  sleep 1
  shoot "files-thumbs-below-$dark"
  xdotool mousemove --window "$WINDOW" 780 500 click 5 click 5 click 5 click 5 click 5 click 5 click 5 click 5
  sleep 1
  shoot "files-thumbs-end-$dark"
  app_stop
done
