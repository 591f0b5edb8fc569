#!/usr/bin/env bash
# Checks that feature code draws with the theme's colour tokens: no colour written as a literal
# and no inline choice of the second look's value in app/src outside app/src/themes/. On each
# line of a .h, .cpp or .inc file, with any // comment cut off, it matches:
#   hex      a hex literal of exactly six or eight digits, bare or with a u suffix (0x3A85F7, 0x1F2329FFu)
#   colour   a call of rgb( rgba( hsla( (gui's or a local one), or a braced Hsla or Rgba (a temporary or
#            a declared name), whose first argument is a number
#   look     `tv ?`, `tovik() ?`, `tovik_look() ?` (any call named tovik...) or `TOVIK.load() ?`: a branch
#            on the look in force, whose values belong in a token
#
# What must stay waits in scripts/looks-allowed.txt: "PATH KIND COUNT # why", one line for each
# file and kind, allowing exactly COUNT matches. More fails; fewer fails too (lower the count or
# delete the line), so the list only shrinks.
#
#   scripts/check-looks.sh           check; exit 1 on any unlisted match or stale allowance
#   scripts/check-looks.sh --matches print every match as "PATH:LINE KIND: text"
# Needs bash and python3 only; reads nothing but the tree.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-check}
case $mode in
  check | --matches) ;;
  *) echo "usage: scripts/check-looks.sh [--matches]" >&2; exit 2 ;;
esac

exec /usr/bin/python3 - "$repo" "$mode" <<'PY'
import os
import re
import sys

repo, mode = sys.argv[1], sys.argv[2]
os.chdir(repo)
SRC = "app/src"
THEMES = "app/src/themes/"
ALLOWED = "scripts/looks-allowed.txt"
EXTENSIONS = (".h", ".cpp", ".inc")
KINDS = {
    "hex": re.compile(r"(?<![0-9A-Za-z_])0[xX](?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6})[uU]?(?![0-9A-Za-z_])"),
    "colour": re.compile(r"\b(?:rgba?|hsla)\(\s*[-+.]?[0-9]|\b(?:Hsla|Rgba)(?:\s+\w+)?\s*\{\s*[-+.]?[0-9]"),
    "look": re.compile(r"\b(?:tv|tovik\w*\(\)|TOVIK\.load\(\))\s*\?"),
}
problems = []

files = []
for root, dirs, names in os.walk(SRC):
    dirs.sort()
    for n in sorted(names):
        path = os.path.join(root, n)
        if n.endswith(EXTENSIONS) and not path.startswith(THEMES):
            files.append(path)

matches = []  # (path, line number, kind, text)
for path in files:
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            code = line.split("//", 1)[0]
            for kind, pattern in KINDS.items():
                for _ in pattern.finditer(code):
                    matches.append((path, number, kind, line.strip()))

if mode == "--matches":
    for path, number, kind, text in matches:
        print(f"{path}:{number} {kind}: {text}")
    sys.exit(0)

allowed = {}  # (path, kind) -> (count, line of the list)
with open(ALLOWED, encoding="utf-8") as f:
    for number, raw in enumerate(f, 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split()
        if len(parts) != 3 or parts[1] not in KINDS or not parts[2].isdigit() or "#" not in raw:
            problems.append(f"{ALLOWED}:{number}: not of the form PATH KIND COUNT # why")
            continue
        allowed[(parts[0], parts[1])] = (int(parts[2]), number)

found = {}
for path, number, kind, text in matches:
    found.setdefault((path, kind), []).append((number, text))

for key, hits in sorted(found.items()):
    count, _ = allowed.get(key, (0, 0))
    if len(hits) > count:
        for number, text in hits:
            what = "a branch on the look" if key[1] == "look" else "a literal colour"
            problems.append(f"{key[0]}:{number}: {what} outside the theme tokens ({key[1]}): {text}")
        if count:
            problems.append(f"  ({ALLOWED} allows {count} {key[1]} match(es) in {key[0]}, found {len(hits)})")
for key, (count, number) in sorted(allowed.items(), key=lambda x: x[1][1]):
    have = len(found.get(key, []))
    if have < count:
        problems.append(f"{ALLOWED}:{number}: {key[0]} has {have} {key[1]} match(es), not {count}: lower the count"
                        " or delete the line")

for p in problems:
    print(p, file=sys.stderr)
if problems:
    print(f"check-looks: {len(problems)} problem(s); colours and the looks' differences belong in app/src/themes/",
          file=sys.stderr)
    sys.exit(1)
print(f"check-looks: {len(files)} files, {len(matches)} allowed match(es) left in {ALLOWED}")
PY
