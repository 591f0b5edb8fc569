#!/usr/bin/env bash
# How quickly the real program shows its window and answers a key, in a real (virtual) X11
# window, optionally side by side with a peer program in the same run.
#   scripts/key-latency.sh [options] [peer]
# The peer is a command that opens a document given as its last argument; "cherrytree" gets the
# document in its own file format, any other command a Markdown file. Peers are for comparison
# only: install them yourself, nothing here depends on them.
# Options:
#   --rounds N     rounds; each starts every program afresh, in turn, alternating who goes
#                  first (default 5)
#   --keys N       keys typed per round and program, a letter and BackSpace in turn (default 60)
#   --warmup N     keys of each round left out of the figures (default 4)
#   --blocks N     paragraphs of the document typed into, every 50th a heading (default 10000)
#   --table ROWS   instead: one paragraph, then a table of ROWS rows and 10 columns (the first
#                  a header row), then one more paragraph; the keys go into the cell clicked,
#                  near the table's top (not for cherrytree)
#   --long BYTES   instead: one paragraph of BYTES bytes ("wordxxxxx " repeated, as a pasted log);
#                  the keys go where the click puts the caret, inside it (of peers, only for
#                  cherrytree, as one node's text, and only in a paragraph)
#   --in WHERE     with --long, where the long text is: "paragraph" (the default), "code" (one
#                  code block, not wrapped, as a new one is: the click goes on its one row, just
#                  under the title, in the window's first size) or "cell" (the first cell of a
#                  2x2 table whose other cells hold a word; its first column is wide enough for
#                  the click to land in it)
#   --large        instead of --blocks: a document of about 50 MB (560,000 paragraphs, every 50th
#                  a heading), and a --burst of 100 keys after each round's keys
#   --burst N      after the keys, N more keys sent one every 20 ms without waiting for the window
#   --text KIND    with --long, the kind of text: "words" (the default), "cjk" (ideographs in
#                  clauses ended by a full-width comma or stop, no spaces) or "emoji" (thumbs up
#                  in five skin tones, family sequences, flags and "e" with three combining marks
#                  in random order, no spaces)
#   --md           with --long, the paragraph is a Markdown file of one line outside the library,
#                  handed to the program by its path on the command line as a person opens one
#                  (the figures then include reading it); a cherrytree peer gets the same text
#   --display N    the X display number to run on (default: the first free from 99 on)
#   --docs N       extra documents in the program's library, for starts with a large library
#   --versus-docs N  instead of a peer: the program a second time, in a library of its own with N
#                  extra documents and the same document typed into, alternating with the first
#                  (what the library's size adds to a key; the ratio column is small / large)
#   --cpus LIST    run the display, the watcher and the programs on these cores (taskset)
#   --keep DIR     keep the sandboxes, logs and raw figures there
# Prints, per program, medians over the rounds of exec -> mapped, mapped -> first frame that is
# not a single colour, exec -> settled (the last change before 1.5 s in which the pixels stay, and
# for our program, which reads a large document on another thread, in which it does next to no
# work; cherrytree keeps a core busy at rest, so a peer is judged by its pixels) and the first
# key -> pixels (cold: the first key after the start), and the median and 99th percentile of key -> pixels over every key after the
# warm-up (scripts/key-latency/pixel-watch.c does the watching); exec -> the document's text
# shown (the first content in the page's upper middle); with a burst, the longest time the window
# went without a change while the burst's keys arrived and how long after the last key it caught
# up.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"

rounds=5 keys=60 warmup=4 blocks=10000 table=0 long=0 in=paragraph docs=0 cpus="" display="" keep="" peer=()
large=0 burst=0 versus=0
text=words md=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --blocks) blocks=$2; shift 2 ;;
    --table) table=$2; shift 2 ;;
    --long) long=$2; shift 2 ;;
    --in) in=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --docs) docs=$2; shift 2 ;;
    --versus-docs) versus=$2; shift 2 ;;
    --large) large=1; shift ;;
    --burst) burst=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --text) text=$2; shift 2 ;;
    --md) md=1; shift ;;
    -h|--help) sed -n '2,50p' "$0"; exit 0 ;;
    -*) echo "key-latency: unknown option $1" >&2; exit 2 ;;
    *) peer=("$@"); break ;;
  esac
done
if [ "$versus" -gt 0 ] && [ ${#peer[@]} -gt 0 ]; then
  echo "key-latency: --versus-docs takes the peer's place" >&2
  exit 2
fi
[ $((keys % 2)) = 0 ] || { echo "key-latency: --keys must be even (a letter, then BackSpace)" >&2; exit 2; }
case "$in" in
  paragraph|code|cell) ;;
  *) echo "key-latency: --in wants paragraph, code or cell" >&2; exit 2 ;;
esac
if [ "$in" != paragraph ] && [ "$long" -le 0 ]; then
  echo "key-latency: --in goes with --long" >&2
  exit 2
fi
# The kind of long text and the Markdown file.
case "$text" in
  words|cjk|emoji) ;;
  *) echo "key-latency: --text wants words, cjk or emoji" >&2; exit 2 ;;
esac
if { [ "$text" != words ] || [ "$md" = 1 ]; } && [ "$long" -le 0 ]; then
  echo "key-latency: --text and --md go with --long" >&2
  exit 2
fi
if [ "$md" = 1 ] && [ "$in" != paragraph ]; then
  echo "key-latency: --md is a paragraph of its own" >&2
  exit 2
fi
if [ "$long" -gt 0 ] && [ ${#peer[@]} -gt 0 ] && { [ "$(basename "${peer[0]}")" != cherrytree ] || [ "$in" != paragraph ]; }; then
  echo "key-latency: --long is written for a cherrytree peer only, in a paragraph" >&2
  exit 2
fi
if [ "$table" -gt 0 ] && [ ${#peer[@]} -gt 0 ] && [ "$(basename "${peer[0]}")" = cherrytree ]; then
  echo "key-latency: --table is not written for cherrytree" >&2
  exit 2
fi

# ---- a 50 MB document, a burst of keys ----
if [ "$large" = 1 ]; then
  blocks=560000
  [ "$burst" -gt 0 ] || burst=100
fi
# Where the document's first lines stand in every program's window.
watch_extra=(--region 0.35,0.12,0.95,0.4)
[ "$burst" -gt 0 ] && watch_extra+=(--burst "$burst")
# ----

if [ -z "${VELTO_LATENCY_DISPLAY_READY:-}" ]; then
  pin=()
  [ -n "$cpus" ] && pin=(taskset -c "$cpus")
  server=(-a)
  [ -n "$display" ] && server=(-n "$display")
  exec env VELTO_LATENCY_DISPLAY_READY=1 "${pin[@]}" xvfb-run "${server[@]}" -s "-screen 0 1920x1080x24" "$0" \
    --rounds "$rounds" --keys "$keys" --warmup "$warmup" --blocks "$blocks" --table "$table" --long "$long" \
    --in "$in" --docs "$docs" --versus-docs "$versus" --burst "$burst" --text "$text" $([ "$md" = 1 ] && echo --md) \
    ${keep:+--keep "$keep"} "${peer[@]}"
fi

VELTO_EXE="${VELTO_EXE:-$repo/${VELTO_BUILD_DIR:-build}/app/velto-md}"
[ -x "$VELTO_EXE" ] || { echo "key-latency: $VELTO_EXE is not built" >&2; exit 1; }
if [ ${#peer[@]} -gt 0 ] && ! command -v "${peer[0]}" >/dev/null; then
  echo "key-latency: no program ${peer[0]}" >&2
  exit 1
fi

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work="$(cd "$keep" && pwd)"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
cc -O2 -o "$work/pixel-watch" "$here/key-latency/pixel-watch.c" -lX11 -lXext -lXtst -lXdamage
results="$work/results.txt"
: >"$results"

# The document: the same text for every program.
write_document() {
  python3 - "$1" "$2" "$blocks" "$table" "$long" "$in" "$text" <<'PY'
import sys
from xml.sax.saxutils import escape
kind, path, n, rows, long, where = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
# The long text (--text), about `size` bytes of UTF-8, as the long paragraph benchmark makes it.
def long_text(what, size):
    if what == "words":
        return "wordxxxxx " * (size // 10)
    seed = 1
    def rand():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        return seed >> 16
    parts, total = [], 0
    units = ["\U0001F44D\U0001F3FB", "\U0001F44D\U0001F3FC", "\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FE",
             "\U0001F44D\U0001F3FF", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
             "\U0001F469\u200D\U0001F469\u200D\U0001F466", "\U0001F1EF\U0001F1F5", "\U0001F1EB\U0001F1F7",
             "\U0001F1E9\U0001F1EA", "\U0001F1E8\U0001F1F3", "e\u0301\u0302\u0303", "e\u0301\u0302\u0303"]
    while total < size:
        if what == "cjk":
            part = "".join(chr(0x4E00 + rand() % 3000) for _ in range(6 + rand() % 14))
            part += "\u3002" if rand() % 4 == 0 else "\uFF0C"
        else:
            part = units[rand() % len(units)]
        parts.append(part)
        total += len(part.encode())
    return "".join(parts)
def text(i):
    return f"Paragraph {i} with enough words to wrap once the page is narrow, and some more of them."
def cell(r, c):
    return f"r{r} c{c}"
out = []
if long > 0:
    raw = long_text(sys.argv[7], long)
    words = escape(raw)
    if kind == "cherrytree":
        out.append('<?xml version="1.0" encoding="UTF-8"?>\n<cherrytree>\n<node name="Keys" unique_id="1" '
                   'prog_lang="custom-colors" tags="" readonly="0" custom_icon_id="0" is_bold="0" '
                   f'foreground="" ts_creation="0" ts_lastsave="0"><rich_text>{words}</rich_text></node>\n</cherrytree>\n')
    elif kind == "markdown":
        out.append(raw + "\n")
    else:
        out.append("<title>Keys</title>\n")
    if kind in ("cherrytree", "markdown"):
        pass
    elif where == "code":
        out.append(f'<pre lang="plaintext"><code>{words}</code></pre>\n')
    elif where == "cell":
        # The long cell's column spans most of the page, so that the click lands in it.
        out.append('<table>\n  <colgroup><col width="600"/><col width="100"/></colgroup>\n  <tbody>\n'
                   f'    <tr><td><p>{words}</p></td><td><p>cell</p></td></tr>\n'
                   '    <tr><td><p>cell</p></td><td><p>cell</p></td></tr>\n  </tbody>\n</table>\n')
    else:
        out.append(f"<p>{words}</p>\n")
elif rows > 0 and kind == "native":
    out.append(f"<title>Keys</title>\n<p>{escape(text(0))}</p>\n<table>\n<colgroup>")
    out.append('<col width="90"/>' * 10 + "</colgroup>\n")
    for r in range(rows):
        tag = "th" if r == 0 else "td"
        out.append("<tr>" + "".join(f"<{tag}><p>{cell(r, c)}</p></{tag}>" for c in range(10)) + "</tr>\n")
    out.append(f"</table>\n<p>{escape(text(1))}</p>\n")
elif rows > 0:
    out.append(f"# Keys\n\n{text(0)}\n\n")
    for r in range(rows):
        out.append("| " + " | ".join(cell(r, c) for c in range(10)) + " |\n")
        if r == 0:
            out.append("|" + " --- |" * 10 + "\n")
    out.append(f"\n{text(1)}\n")
elif kind == "native":
    out.append("<title>Keys</title>\n")
    for i in range(n):
        tag = "h2" if i % 50 == 0 else "p"
        out.append(f"<{tag}>{escape(text(i))}</{tag}>\n")
elif kind == "cherrytree":
    out.append('<?xml version="1.0" encoding="UTF-8"?>\n<cherrytree>\n<node name="Keys" unique_id="1" '
               'prog_lang="custom-colors" tags="" readonly="0" custom_icon_id="0" is_bold="0" '
               'foreground="" ts_creation="0" ts_lastsave="0">')
    for i in range(n):
        scale = ' scale="h2"' if i % 50 == 0 else ""
        out.append(f"<rich_text{scale}>{escape(text(i))}\n</rich_text>")
    out.append("</node>\n</cherrytree>\n")
else:
    out.append("# Keys\n\n")
    for i in range(n):
        out.append(("## " if i % 50 == 0 else "") + text(i) + "\n\n")
open(path, "w").write("".join(out))
PY
}

# The program's sandbox: its own home and library, seeded by a first start, with the
# document opened last replaced by the one typed into, and `--docs` more documents.
velto_env() {
  local d="$work/${1:-velto}"
  echo HOME="$d/home" TMPDIR="$d/tmp" XDG_STATE_HOME="$d/home/.state" VELTO_MD_LOG_DIR="$d/logs" \
    VELTO_MD_HOME="$d/library" TPX_NOBLINK=1
}
setup_velto() {
  local box=${1:-velto} extra=${2:-$docs}
  local d="$work/$box"
  mkdir -p "$d/home" "$d/tmp" "$d/logs"
  env $(velto_env "$box") "$work/pixel-watch" --log "$d/logs/seed.log" --quiet 500 -- "$VELTO_EXE" >/dev/null
  local id
  id=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(max((v.get("opened",0),k) for k,v in d.items() if "folder" not in v)[1])' "$d/library/index.json")
  if [ "$md" = 1 ]; then
    # The long paragraph is a file of its own, opened by path; the library keeps its guide.
    write_document markdown "$d/long.md"
  else
    write_document native "$d/library/docs/$id.xml"
  fi
  printf '{\n  "tovik": false,\n  "english": false\n}' >"$d/library/preferences.json"
  if [ "$extra" -gt 0 ]; then
    python3 - "$d/library/docs" "$extra" <<'PY'
import os, sys, uuid
folder, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    with open(os.path.join(folder, str(uuid.UUID(int=0x5eed0000 + i)) + ".xml"), "w") as f:
        f.write(f"<title>Note {i}</title>\n<p>A short note, number {i}, to fill the library.</p>\n")
PY
  fi
}
setup_peer() {
  local d="$work/peer"
  mkdir -p "$d/home/.config/gtk-3.0" "$d/tmp"
  # A caret that blinks would change pixels between keys.
  printf '[Settings]\ngtk-cursor-blink=false\n' >"$d/home/.config/gtk-3.0/settings.ini"
  if [ "$(basename "${peer[0]}")" = cherrytree ]; then
    peer_doc="$d/keys.ctd"
    write_document cherrytree "$peer_doc"
  else
    peer_doc="$d/keys.md"
    write_document markdown "$peer_doc"
  fi
}

# Where the caret goes: inside the text typed into.
click=0.55,0.5
[ "$long" -gt 0 ] && [ "$in" = code ] && click=0.55,0.32

# run <name> <round> <env...> -- <command...>: one start and the keys, figures into $results.
run() {
  local name=$1 round=$2
  shift 2
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  local out
  local busy=()
  case "$name" in velto-md*) busy=(--busy 10) ;; esac
  if ! out=$(env "${envs[@]}" "$work/pixel-watch" --log "$work/$name.log" --click "$click" --keys "$keys" \
    "${busy[@]}" "${watch_extra[@]}" -- "$@"); then
    echo "key-latency: $name failed in round $round (see $work/$name.log)" >&2
    return 1
  fi
  local n=0
  while read -r what value; do
    if [ "$what" = key ]; then
      n=$((n + 1))
      [ $n = 1 ] && echo "$name $round key_first $value" >>"$results"
      [ $n -le "$warmup" ] && continue
    fi
    echo "$name $round $what $value" >>"$results"
  done <<<"$out"
}

setup_velto
[ ${#peer[@]} -gt 0 ] && setup_peer
peer_name=""
[ ${#peer[@]} -gt 0 ] && peer_name="$(basename "${peer[0]}")"
if [ "$versus" -gt 0 ]; then
  peer_name="velto-md-$versus"
  setup_velto versus "$versus"
fi
what="$blocks blocks"
[ "$table" -gt 0 ] && what="a table of $table rows x 10 columns"
if [ "$long" -gt 0 ]; then
  case "$in" in
    paragraph) what="one paragraph of $long bytes of $text" ;;
    code) what="one code block of $long bytes" ;;
    cell) what="one table cell of $long bytes" ;;
  esac
  if [ "$md" = 1 ]; then what="$what, a Markdown file opened by path"; fi
fi
echo "key-latency: $rounds rounds, $keys keys each (first $warmup left out), $what; $VELTO_EXE${peer_name:+ and $peer_name}"
for round in $(seq 1 "$rounds"); do
  order=(velto peer)
  [ $((round % 2)) = 0 ] && order=(peer velto)
  for who in "${order[@]}"; do
    if [ "$who" = velto ]; then
      run velto-md "$round" $(velto_env) -- "$VELTO_EXE" $([ "$md" = 1 ] && echo "$work/velto/long.md")
    elif [ "$versus" -gt 0 ]; then
      run "$peer_name" "$round" $(velto_env versus) -- "$VELTO_EXE" $([ "$md" = 1 ] && echo "$work/versus/long.md")
    elif [ -n "$peer_name" ]; then
      run "$peer_name" "$round" HOME="$work/peer/home" TMPDIR="$work/peer/tmp" -- "${peer[@]}" "$peer_doc"
    fi
  done
  echo "  round $round done"
done

python3 - "$results" velto-md ${peer_name:+"$peer_name"} <<'PY'
import statistics, sys
path, names = sys.argv[1], sys.argv[2:]
data = {}
for line in open(path):
    name, rnd, what, value = line.split()
    data.setdefault(name, {}).setdefault(what, []).append(float(value))
def pct(v, q):
    v = sorted(v)
    return v[min(len(v) - 1, int(q * len(v)))] if v else float("nan")
def med(v):
    return statistics.median(v) if v else float("nan")
rows = []
for name in names:
    d = data.get(name, {})
    mapped, painted = d.get("mapped", []), d.get("painted", [])
    rows.append([
        med(mapped), med([p - m for p, m in zip(painted, mapped)]), med(painted), med(d.get("settled", [])),
        med(d.get("key_first", [])), med(d.get("key", [])), pct(d.get("key", []), 0.99),
        med(d.get("shown", [])), med(d.get("burst_gap", [])), med(d.get("burst_lag", [])),
        len(d.get("key", [])), int(sum(d.get("key_missed", []))),
    ])
labels = ["exec -> mapped", "mapped -> first frame", "exec -> first frame", "exec -> settled",
          "first key -> pixels", "key -> pixels, median", "key -> pixels, p99",
          "exec -> text shown", "burst: longest no change", "burst: caught up after",
          "keys measured", "keys missed"]
head = "".join(f"{n:>14}" for n in names) + ("        ratio" if len(names) == 2 else "")
print(f"\n{'ms (medians over rounds)':<26}{head}")
for i, label in enumerate(labels):
    vals = [r[i] for r in rows]
    cells = "".join(f"{v:>14.0f}" if i >= 10 else f"{v:>14.1f}" for v in vals)
    ratio = f"{vals[0] / vals[1]:>13.2f}" if len(vals) == 2 and i < 10 and vals[1] else ""
    print(f"{label:<26}{cells}{ratio}")
PY
