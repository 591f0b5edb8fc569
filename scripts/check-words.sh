#!/usr/bin/env bash
# Checks that every interface text of app/src comes from the localisation table
# (app/src/base/lookup_table.inc): a call of settings::pick outside app/src/base whose two
# arguments are each written with a string literal is a Chinese and English pair kept inline,
# and fails with its file and line. Such a text joins the table and is shown through
# settings::localized, or settings::filled when it is built from parts. pick() stays for
# pairs that come as data (a row's two names).
#
#   scripts/check-words.sh    check; exit 1 on any inline pair
# Needs bash and python3 only; reads nothing but the tree.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

exec /usr/bin/python3 - "$repo" <<'PY'
import os
import re
import sys

os.chdir(sys.argv[1])
SRC = "app/src"
EXEMPT = "app/src/base/"
CALL = re.compile(r"(?<![A-Za-z0-9_])pick\s*\(")


def blank_comments(text):
    """The text with comments turned to spaces (line breaks kept), literals untouched."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i : j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def arguments(text, open_at):
    """The top-level arguments of the call whose "(" is at open_at; None when it does not close."""
    depth, start, args, i = 0, open_at + 1, [], open_at
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[start:i])
                return args
        elif c == "," and depth == 1:
            args.append(text[start:i])
            start = i + 1
        i += 1
    return None


STRING = re.compile(r'(?:u8|u|U|L)?"')
problems = []
for root, dirs, files in os.walk(SRC):
    dirs.sort()
    for name in sorted(files):
        path = os.path.join(root, name)
        if path.startswith(EXEMPT) or not name.endswith((".h", ".cpp", ".inc")):
            continue
        with open(path, encoding="utf-8") as f:
            text = blank_comments(f.read())
        # A "pick(" inside a literal is no call.
        code = re.sub(r'"(?:[^"\\\n]|\\.)*"', lambda m: '"' + " " * (len(m.group(0)) - 2) + '"', text)
        for m in CALL.finditer(code):
            args = arguments(text, m.end() - 1)
            if args and len(args) == 2 and all(STRING.search(a) for a in args):
                line = text.count("\n", 0, m.start()) + 1
                problems.append(f"{path}:{line}: a Chinese and English pair written inline; "
                                "add it to app/src/base/lookup_table.inc and use settings::localized or settings::filled")

for p in problems:
    print(p, file=sys.stderr)
print(f"check-words: {len(problems)} inline pair(s) outside app/src/base")
sys.exit(1 if problems else 0)
PY
