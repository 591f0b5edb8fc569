#!/usr/bin/env bash
# Checks that every interface text of app/src comes from the localisation table
# (app/src/base/lookup_table.inc). Outside app/src/base these fail with their file and line:
#  - a call of settings::pick whose two arguments are each written with a string literal: a
#    Chinese and English pair kept inline;
#  - a conditional "a ? b : c" whose one branch holds a literal with Chinese characters and the
#    other a non-empty literal without them: the same pair chosen by hand (also date formats);
#  - a literal with Chinese characters handed straight to an element, a text, an error or a
#    formatted buffer (child, text, UiText, UiPara, error, snprintf): shown in every language;
#  - a Chinese key written as a literal in a lookup (localized, localize, filled, label,
#    counted, dated) that the table does not hold: shown in Chinese in the English interface.
# Such a text joins the table and is shown through settings::localized, settings::filled when it
# is built from parts, settings::counted when it counts, and settings::dated for a date. pick()
# stays for pairs that come as data (a row's two names).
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
LITERAL = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
HAN = re.compile("[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]")
# Calls that look a text up in the table: a literal inside them is a key, not a shown text.
LOOKUP = re.compile(r"(?<![A-Za-z0-9_])(?:localized|localize|filled|label|counted|dated)\s*\(")
# Calls that show their first argument as it is, and snprintf, whose format is its third.
SINK = re.compile(r"(?<![A-Za-z0-9_])(child|text|UiText|UiPara|error|snprintf)\s*\(")
LEAD = re.compile(r'\s*(?:(?:std::string|std::string_view)\s*\(\s*)*(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')


def mask_literals(text):
    """The text with the inside of every string and character literal turned to spaces."""
    def blank(m):
        return m.group(0)[0] + " " * (len(m.group(0)) - 2) + m.group(0)[-1]
    text = re.sub(r'"(?:[^"\\\n]|\\.)*"', blank, text)
    return re.sub(r"(?<![A-Za-z0-9_])'(?:[^'\\\n]|\\.)+'", blank, text)


def shown_literals(text, code, start, end):
    """The literals of text[start:end] outside any lookup call."""
    spans, at = [], start
    for m in LOOKUP.finditer(code, start, end):
        if m.start() < at:
            continue
        args = arguments(text, m.end() - 1)
        close = m.end() + sum(len(a) + 1 for a in args) if args is not None else end
        spans.append((at, m.start()))
        at = close
    spans.append((at, end))
    return [m.group(1) for a, b in spans if a < b for m in LITERAL.finditer(text, a, b)]


def chinese(literals):
    return any(HAN.search(s) for s in literals)


def other(literals):
    return any(s and not HAN.search(s) for s in literals) and not chinese(literals)


def branches(code, q):
    """The spans of the two branches of the conditional whose "?" is at q, or None."""
    depth, nested, i, n = 0, 0, q + 1, len(code)
    colon = None
    while i < n:
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return None
            depth -= 1
        elif c == ";" and depth == 0:
            return None
        elif c == "?" and depth == 0:
            nested += 1
        elif c == ":" and depth == 0:
            if code.startswith("::", i):
                i += 2
                continue
            if nested:
                nested -= 1
            else:
                colon = i
                break
        i += 1
    if colon is None:
        return None
    depth, i = 0, colon + 1
    while i < n:
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c in ";,?" and depth == 0:
            break
        elif c == ":" and depth == 0:
            if code.startswith("::", i):
                i += 2
                continue
            break
        i += 1
    return (q + 1, colon), (colon + 1, i)


def unescape(s):
    """The text of a literal's inside: its escapes (\\004, \\n, \\", \\\\) read."""
    def one(m):
        e = m.group(1)
        if e[0] in "01234567":
            return chr(int(e, 8))
        return {"n": "\n", "t": "\t"}.get(e, e)
    return re.sub(r"\\([0-7]{1,3}|.)", one, s)


def table_keys():
    """The keys of the lookup table; None in a tree without one."""
    if not os.path.exists(TABLE):
        return None
    keys = set()
    with open(TABLE, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'\s*\{"((?:[^"\\]|\\.)*)",', line)
            if m:
                keys.add(unescape(m.group(1)))
    return keys


ONLY_LITERALS = re.compile(r'\s*(?:(?:u8)?"(?:[^"\\\n]|\\.)*"\s*)+$')


def lookup_keys(arg):
    """The literal keys of a lookup's first argument: the literal itself (adjacent literals
    joined), or the two branches of a conditional between literals."""
    code = mask_literals(arg)
    branches_ = [arg]
    q = code.find("?")
    if q >= 0:
        c = code.find(":", q)
        if c > 0:
            branches_ = [arg[q + 1 : c], arg[c + 1 :]]
    return ["".join(unescape(x) for x in re.findall(r'"((?:[^"\\\n]|\\.)*)"', b))
            for b in branches_ if ONLY_LITERALS.match(b)]


def line_of(text, at):
    return text.count("\n", 0, at) + 1


TABLE = "app/src/base/lookup_table.inc"
KEYS = table_keys()
problems = []
for root, dirs, files in os.walk(SRC):
    dirs.sort()
    for name in sorted(files):
        path = os.path.join(root, name)
        if path.startswith(EXEMPT) or not name.endswith((".h", ".cpp", ".inc")):
            continue
        with open(path, encoding="utf-8") as f:
            text = blank_comments(f.read())
        # A "pick(", "?" or call inside a literal is none.
        code = mask_literals(text)
        found = []
        for m in CALL.finditer(code):
            args = arguments(text, m.end() - 1)
            if args and len(args) == 2 and all(STRING.search(a) for a in args):
                found.append((m.start(), "a Chinese and English pair written inline"))
        for m in re.finditer(r"\?", code):
            spans = branches(code, m.start())
            if spans is None:
                continue
            a, b = (shown_literals(text, code, *s) for s in spans)
            if (chinese(a) and other(b)) or (other(a) and chinese(b)):
                found.append((m.start(), "a Chinese and an English text chosen inline"))
        for m in SINK.finditer(code):
            args = arguments(text, m.end() - 1)
            if not args:
                continue
            index = 2 if m.group(1) == "snprintf" else 0
            if index >= len(args):
                continue
            # Only a literal the argument starts with is shown for sure: a helper given a key
            # may look it up itself.
            lead = LEAD.match(args[index])
            if lead and HAN.search(lead.group(1)):
                found.append((m.start(), "a Chinese text shown without the table"))
        for m in LOOKUP.finditer(code) if KEYS is not None else []:
            args = arguments(text, m.end() - 1)
            if not args:
                continue
            # counted() takes the count first.
            at = 1 if m.group(0).startswith("counted") else 0
            for key in lookup_keys(args[at]) if at < len(args) else []:
                if HAN.search(key) and key not in KEYS:
                    found.append((m.start(), "a Chinese text the table does not hold"))
        for at, what in sorted(found):
            problems.append(f"{path}:{line_of(text, at)}: {what}; "
                            "add it to app/src/base/lookup_table.inc and use settings::localized, filled, counted or dated")

for p in problems:
    print(p, file=sys.stderr)
print(f"check-words: {len(problems)} inline pair(s) or text(s) outside app/src/base")
sys.exit(1 if problems else 0)
PY
