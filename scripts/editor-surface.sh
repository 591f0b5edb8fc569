#!/usr/bin/env bash
# Counts the public member functions of editor::view::Editor as its header declares them
# (constructors, operators and each overload count once each; members of nested types do not).
# Usage: scripts/editor-surface.sh [-v] [header]; -v lists them. Exits 1 above the limit
# given by EDITOR_SURFACE_MAX (default 80), or when a member is defined outside the header's
# folder (a `Editor::name(` definition in a source file of another folder of app/src).
set -euo pipefail
verbose=0
if [[ "${1:-}" == "-v" ]]; then verbose=1; shift; fi
header="$(realpath "${1:-$(dirname "$0")/../app/src/editor/view/editor.h}")"
max="${EDITOR_SURFACE_MAX:-80}"
python3 - "$header" "$verbose" "$max" <<'PY'
import re, sys

path, verbose, limit = sys.argv[1], sys.argv[2] == "1", int(sys.argv[3])
src = open(path, encoding="utf-8").read()
# Comments and literals out, so that their braces and words do not count.
src = re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'', lambda m: '""' if m.group(0)[0] in "\"'" else " ", src, flags=re.S)
m = re.search(r'\bclass\s+Editor\s*\{', src)
if not m:
    sys.exit(f"{path}: no class Editor")
i, depth, parens, access = m.end(), 1, 0, "private"
stmt, found = "", []

def function_name(head):
    head = " ".join(head.split())
    if re.match(r'(struct|class|enum|union|using|friend|typedef)\b', head):
        return None
    head = re.sub(r'^template\s*<[^>]*>\s*', '', head)
    op = re.search(r'\boperator\s*(\(\)|[^\s(]+)\s*\(', head)
    if op and "=" not in head[:op.start()]:
        return "operator" + op.group(1)
    p = head.find("(")
    if p < 0 or "=" in head[:p]:
        return None
    name = re.findall(r'~?\w+\s*$', head[:p])
    return name[0].strip() if name else None

while i < len(src) and depth > 0:
    c = src[i]
    if c == "(":
        parens += 1
    elif c == ")":
        parens -= 1
    if parens == 0 and c == "{":
        head = stmt
        # Skip the body or the initializer to its closing brace.
        d, i = 1, i + 1
        while d:
            d += {"{": 1, "}": -1}.get(src[i], 0)
            i += 1
        name = function_name(head)
        if name is not None:
            if access == "public":
                found.append(name)
            stmt = ""
        else:
            stmt = head + " {} "
        continue
    if parens == 0 and c == "}":
        depth -= 1
    elif parens == 0 and c == ";":
        name = function_name(stmt)
        if name is not None and access == "public":
            found.append(name)
        stmt = ""
    else:
        stmt += c
        a = re.search(r'\b(public|private|protected)\s*:(?!:)\s*$', stmt)
        if a:
            access, stmt = a.group(1), ""
    i += 1

if verbose:
    for n in found:
        print(n)
print(f"Editor: {len(found)} public member functions (limit {limit})")

# Members are defined beside their declaration: a definition elsewhere runs up the floors.
import os
home = os.path.dirname(path)
src_root = os.path.normpath(os.path.join(home, "..", ".."))
definition = re.compile(r'^[^\s/#}][^;\n]*?\bEditor::~?\w+\s*\([^;\n]*$', re.M)
away = []
for root, _, files in os.walk(src_root):
    if os.path.normpath(root) == os.path.normpath(home):
        continue
    for f in files:
        if f.endswith(".cpp"):
            text = open(os.path.join(root, f), encoding="utf-8").read()
            for m in definition.finditer(text):
                line = m.group(0)
                if "Editor::Cx" in line.split("(")[0] or "=" in line.split("(")[0]:
                    continue
                away.append(f"{os.path.relpath(os.path.join(root, f), src_root)}:{text.count(chr(10), 0, m.start()) + 1}: {line.strip()[:80]}")
for a in away:
    print(f"defined outside {os.path.relpath(home, src_root)}: {a}")
sys.exit(1 if len(found) > limit or away else 0)
PY
