#!/usr/bin/env bash
# How long the real program's window thread is held while it deletes a large folder and undoes
# the delete, in a real (virtual) X11 window: the program runs under the window watcher
# (scripts/perf/window-watch.c), which pings its window every 5 ms; the time a ping waits for
# its answer is the time the window's thread was held.
#   scripts/library-stretch.sh [options]
# Options:
#   --rounds N     rounds, each a fresh library and a fresh start of the program (default 3)
#   --docs N       documents in the folder that is deleted; as many more lie beside it (default 1000)
#   --cycles N     deletes and undos per round; the first of a round is cold, the others warm
#                  (default 2)
#   --paragraphs N paragraphs of each document (default 1)
#   --page P       what the window shows meanwhile: "folder", the folder's page (the default), or
#                  "document", a document beside the folder (the delete and the undo are asked
#                  for there)
#   --pixels P     when the watcher reads the window's pixels (on a thread and connection of its
#                  own): "first", only until the first painted frame (the default: no read
#                  shares the display server and the two cores with the pings); "all", at every
#                  change; "alternate", all in odd rounds and first in even ones, each reported
#                  apart, to show whether the reads count in the holds
#   --step S       what each cycle does: "delete", the folder's delete and its undo (the default),
#                  or "import-folder", an import of a folder of --files small Markdown files
#                  through the home page's import menu and the folder dialog (a fresh folder each
#                  cycle; the window opens its page after it), watched until it has settled
#   --files N      Markdown files of each imported folder (default 1000)
#   --display N    the X display number to run on (default: the first free from 99 on)
#   --keep DIR     keep the sandboxes, logs and pings there
# Prints, for the idle window before the first delete, each delete and each undo (cold: the
# first of a round; warm: the later ones): the longest hold, the 99th percentile of the pings
# and how many pings waited more than 50 ms, each the median over the rounds, and the longest
# hold of all rounds; then each round's longest hold of each. "open" is the click on the folder's row
# that shows its page again after the undo (--page folder). "import" runs from the dialog's
# Return until 3 s after the last imported file is written.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"

rounds=3 docs=1000 cycles=2 paragraphs=1 page=folder display="" keep="" pixels=first step=delete files=1000
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --docs) docs=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --page) page=$2; shift 2 ;;
    --paragraphs) paragraphs=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --pixels) pixels=$2; shift 2 ;;
    --step) step=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    -h|--help) sed -n '2,33p' "$0"; exit 0 ;;
    *) echo "library-stretch: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ -z "${VELTO_STRETCH_DISPLAY_READY:-}" ]; then
  server=(-a)
  [ -n "$display" ] && server=(-n "$display")
  exec env VELTO_STRETCH_DISPLAY_READY=1 xvfb-run "${server[@]}" -s "-screen 0 1920x1080x24 -br" "$0" \
    --rounds "$rounds" --docs "$docs" --cycles "$cycles" --paragraphs "$paragraphs" --page "$page" --pixels "$pixels" \
    --step "$step" --files "$files" ${keep:+--keep "$keep"}
fi

VELTO_EXE="${VELTO_EXE:-$repo/${VELTO_BUILD_DIR:-build}/app/velto-md}"
[ -x "$VELTO_EXE" ] || { echo "library-stretch: $VELTO_EXE is not built" >&2; exit 1; }
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work="$(cd "$keep" && pwd)"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
cc -O2 -o "$work/window-watch" "$here/perf/window-watch.c" -lX11 -lXdamage

# A library with the folder "Box" of $docs documents and as many documents beside it; the newest
# entry, which the window opens, is the folder or (--page document) the last document beside it.
make_library() {
  python3 - "$1" "$docs" "$page" "$paragraphs" <<'PY'
import json, os, sys
root, n, page, paragraphs = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
os.makedirs(f"{root}/docs", exist_ok=True)
start = 1767225600
def did(k, i): return f"00000000-0000-4000-800{k}-{i:012d}"
index = {did(1, 0): {"folder": "Box", "root_order": 1, "created": start,
                     "modified": start + 3 * n if page == "folder" else start,
                     "pinned": False, "opened": 0, "catalogue_closed": False}}
for i in range(2 * n):
    with open(f"{root}/docs/{did(2, i)}.xml", "w") as f:
        f.write(f"<title>Document {i}</title>\n")
        for p in range(paragraphs):
            f.write(f"<p>Some text of document {i}, paragraph {p}, with a few more words to read.</p>\n")
    m = {"created": start + i, "modified": start + 1 + i, "pinned": False, "opened": 0, "catalogue_closed": False}
    if i < n:
        m["parent"], m["order"] = did(1, 0), i + 1
    else:
        m["root_order"] = i + 2
    index[did(2, i)] = m
json.dump(index, open(f"{root}/index.json", "w"))
json.dump({"format": 2}, open(f"{root}/format.json", "w"))
# The changelog card of a first start would cover the sidebar.
json.dump({"seen_version": "999.0.0", "english": True}, open(f"{root}/preferences.json", "w"))
PY
}

# A folder "Notes" of $files short Markdown files.
make_notes() {
  python3 - "$1" "$files" <<'PY'
import os, sys
folder, n = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
for i in range(n):
    with open(f"{folder}/note-{i:05d}.md", "w") as f:
        f.write(f"# Note {i}\n\nA short note, number {i}, with a few words to import.\n")
PY
}

ms() { date +%s%3N; }
count() { find "$1" -maxdepth 1 -name '*.xml' 2>/dev/null | wc -l; }
# The library's "docs" folder holds at least this many files.
docs_hold() { [ "$(find "$1" -maxdepth 1 -type f 2>/dev/null | wc -l)" -ge "$2" ]; }
found_dialog() { xdotool search --onlyvisible --name '^Find Directory$' >/dev/null 2>&1; }
dialog_gone() { ! found_dialog; }
# The trash folder holds exactly this many documents.
trash_holds() { [ "$(count "$1")" -eq "$2" ]; }
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

marks="$work/marks.txt"
: >"$marks"
for round in $(seq 1 "$rounds"); do
  box="$work/round$round"
  rm -rf "$box"
  mkdir -p "$box/home" "$box/tmp" "$box/logs" "$box/run"
  chmod 700 "$box/run"
  make_library "$box/library"
  pings="$box/pings.txt"
  look=()
  if [ "$pixels" = first ] || { [ "$pixels" = alternate ] && [ $((round % 2)) -eq 0 ]; }; then look=(-R); fi
  HOME="$box/home" TMPDIR="$box/tmp" XDG_RUNTIME_DIR="$box/run" VELTO_MD_HOME="$box/library" \
    VELTO_MD_LOG_DIR="$box/logs" "$work/window-watch" -P 5 "${look[@]}" -o "$pings" -l 600000 -- "$VELTO_EXE" \
    >"$box/watch.txt" 2>"$box/stderr.txt" &
  watcher=$!
  # The window shown while the library opens goes when the program's own draws its first frame:
  # the window is looked for after that, and a search that meets one going is asked again.
  wait_until 60 grep -q "first frame" "$box/logs/velto-md.log" ||
    { echo "library-stretch: no first frame in round $round" >&2; exit 1; }
  found_window() { win=$(xdotool search --onlyvisible --name '^Velto\.md$' 2>/dev/null | tail -n 1) && [ -n "$win" ]; }
  wait_until 30 found_window || { echo "library-stretch: no window" >&2; exit 1; }
  # The listing of a large library is read after the first frame.
  sleep 3
  # The Ctrl+Q that ended the round before may have left its keys down: xdotool's releases
  # went to a window already gone.
  xdotool keyup ctrl q 2>/dev/null || true
  t=$(ms)
  sleep 1
  echo "$round idle 0 $t $(ms)" >>"$marks"
  if [ "$step" = import-folder ]; then
    width=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^WIDTH=//p')
    for cycle in $(seq 1 "$cycles"); do
      notes="$box/import$cycle/Notes $cycle"
      make_notes "$notes"
      before=$(find "$box/library/docs" -maxdepth 1 -type f | wc -l)
      # Home, the import button at the right end of its header, "Import Folder…", then the
      # folder's path typed into the dialog.
      xdotool mousemove --window "$win" 140 67 click 1
      sleep 0.8
      xdotool mousemove --window "$win" $((width - 89)) 24 click 1
      sleep 0.5
      xdotool mousemove --window "$win" $((width - 200)) 99 click 1
      wait_until 30 found_dialog || { echo "library-stretch: no folder dialog" >&2; exit 1; }
      sleep 0.5
      dialog=$(xdotool search --onlyvisible --name '^Find Directory$' | tail -n 1)
      xdotool windowfocus "$dialog"
      sleep 0.3
      xdotool type --window "$dialog" --delay 5 "$notes"
      sleep 0.5
      t=$(ms)
      # Through the server, press and release alike (the dialog closes on the press).
      xdotool key Return
      wait_until 30 dialog_gone || { echo "library-stretch: the dialog stayed" >&2; exit 1; }
      wait_until 300 docs_hold "$box/library/docs" $((before + files)) ||
        { echo "library-stretch: the import did not end" >&2; exit 1; }
      sleep 3
      echo "$round import $cycle $t $(ms)" >>"$marks"
    done
    xdotool key --window "$win" ctrl+q 2>/dev/null || true
    wait "$watcher" || true
    continue
  fi
  for cycle in $(seq 1 "$cycles"); do
    # The folder's row menu (right press on its sidebar row), Delete, then the question's OK.
    xdotool mousemove --window "$win" 60 135 click 3
    sleep 0.5
    xdotool mousemove --window "$win" 117 286 click 1
    sleep 0.5
    t=$(ms)
    xdotool mousemove --window "$win" 778 445 click 1
    wait_until 120 trash_holds "$box/library/trash" "$docs" || { echo "library-stretch: the delete did not end" >&2; exit 1; }
    sleep 1.5
    echo "$round delete $cycle $t $(ms)" >>"$marks"
    # Home shows after the open folder went (or the document stays); Ctrl+Z undoes the delete.
    t=$(ms)
    xdotool key --window "$win" ctrl+z
    wait_until 120 trash_holds "$box/library/trash" 0 || { echo "library-stretch: the undo did not end" >&2; exit 1; }
    sleep 1.5
    echo "$round undo $cycle $t $(ms)" >>"$marks"
    # The folder's page again, as at the start.
    if [ "$page" = folder ]; then
      t=$(ms)
      xdotool mousemove --window "$win" 60 135 click 1
      sleep 1
      echo "$round open $cycle $t $(ms)" >>"$marks"
    fi
  done
  xdotool key --window "$win" ctrl+q 2>/dev/null || true
  wait "$watcher" || true
done

python3 - "$work" "$marks" "$pixels" <<'PY'
import sys, statistics
work, marks, pixels = sys.argv[1], sys.argv[2], sys.argv[3]
rows = [l.split() for l in open(marks)]
pings = {}
def load(r):
    if r not in pings:
        pings[r] = [tuple(map(float, l.split())) for l in open(f"{work}/round{r}/pings.txt")]
    return pings[r]
def kind_of(r, what, cycle):
    kind = what if what == "idle" else f"{what} {'cold' if cycle == '1' else 'warm'}"
    if pixels == "alternate":
        kind += " px-all" if int(r) % 2 else " px-first"
    return kind
order = []
for what in ["idle", "delete", "undo", "open", "import"]:
    for temp in ([""] if what == "idle" else [" cold", " warm"]):
        for px in ([" px-all", " px-first"] if pixels == "alternate" else [""]):
            order.append(what + temp + px)
groups, longest = {}, {}
for r, what, cycle, start, end in rows:
    held = sorted(h for sent, h in load(r) if int(start) <= sent <= int(end))
    if not held:
        continue
    kind = kind_of(r, what, cycle)
    groups.setdefault(kind, []).append((held[-1], held[int(0.99 * (len(held) - 1))], sum(h > 50 for h in held), len(held)))
    # The warm ones: the longest of the round's later cycles.
    longest[(r, kind)] = max(longest.get((r, kind), 0.0), held[-1])
kinds = [k for k in order if k in groups]
w = max(12, max((len(k) for k in kinds), default=0))
print(f"{'':{w}} {'longest ms':>11} {'p99 ms':>8} {'over 50 ms':>11} {'pings':>7} {'worst round ms':>15}")
for kind in kinds:
    g = groups[kind]
    med = lambda i: statistics.median(x[i] for x in g)
    print(f"{kind:{w}} {med(0):11.1f} {med(1):8.1f} {med(2):11.0f} {med(3):7.0f} {max(x[0] for x in g):15.1f}")
# Each round's longest hold of each kind.
print()
print("longest ms by round")
for r in sorted({r for r, *_ in rows}, key=int):
    print(f"{r:>5} " + " ".join(f"{k}={longest[(r, k)]:.1f}" for k in kinds if (r, k) in longest))
PY
