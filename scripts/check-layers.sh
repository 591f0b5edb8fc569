#!/usr/bin/env bash
# Checks the direction of every #include in app/src, app/tests, app/testing and app/examples
# against the floors of scripts/layers.txt, the one place where the order of the application's
# folders is written. A file may include its own folder and folders on lower floors; an include
# that runs back up, or across to another folder of the same floor, fails with both files named.
# The application never includes test, test-double or example files, and a test folder given a
# ceiling in layers.txt includes nothing above it.
#
# Known violations wait in scripts/layers-allowed.txt, one "FROM -> TO" a line, grouped by the
# change that removes them. A line whose include is gone fails too: delete it with the include.
#
#   scripts/check-layers.sh              check; exit 1 on any violation or stale allowance
#   scripts/check-layers.sh --violations print every violation in the allowlist's format
#   scripts/check-layers.sh --floors     print each folder of app/src with its floor
# Needs bash and python3 only; reads nothing but the tree.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-check}
case $mode in
  check | --violations | --floors) ;;
  *) echo "usage: scripts/check-layers.sh [--violations | --floors]" >&2; exit 2 ;;
esac

exec /usr/bin/python3 - "$repo" "$mode" <<'PY'
import os
import re
import sys

repo, mode = sys.argv[1], sys.argv[2]
os.chdir(repo)
ORDER = "scripts/layers.txt"
ALLOWED = "scripts/layers-allowed.txt"
SRC = "app/src"
# Include roots in the order the compiler searches them for each tree (after the including
# file's own folder, for quoted names).
# The test doubles of app/testing are included as "testing/<area>/...", from the root app/.
ROOTS = {
    "app/src": ["app/src", "core/src", "gui/src"],
    "app/tests": ["app/tests", "app/src", "core/src", "gui/src", "app/audio", "app"],
    "app/testing": ["app", "app/src", "core/src", "gui/src"],
    "app/examples": ["app/examples", "app/src", "core/src", "gui/src", "app"],
}
# The application's compile does not search app/, so an include of a test double there would
# not resolve: it is looked up there last, to be named rather than passed over.
SRC_FALLBACK = "app"
EXTENSIONS = (".h", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
problems = []


def fail(text):
    problems.append(text)


# ---- the floors ----
floor_of = {}   # folder under app/src -> floor number (1 = ground)
ceiling = {}    # test or example folder -> folders whose floor it may reach
section = "floors"
floor = 0
with open(ORDER, encoding="utf-8") as f:
    for number, raw in enumerate(f, 1):
        line = raw.split("#", 1)[0].split()
        if not line:
            continue
        if line[0] == "[tests]":
            section = "tests"
            continue
        if section == "floors":
            floor += 1
            for folder in line:
                folder = folder.strip("/")
                if folder in floor_of:
                    fail(f"{ORDER}:{number}: {folder} stands on two floors")
                floor_of[folder] = floor
        else:
            tree, *folders = line
            tree = tree.strip("/")
            if not folders:
                fail(f"{ORDER}:{number}: {tree} names no folder to stand under")
            ceiling[tree] = [x.strip("/") for x in folders]
for tree, folders in ceiling.items():
    for folder in folders:
        if folder not in floor_of:
            fail(f"{ORDER}: {tree} stands under {folder}, which is on no floor")


def folder_of(path):
    # The folder of an app/src file: its own directory, which must be on a floor.
    return os.path.dirname(path)[len(SRC) + 1:]


# ---- the files and their includes ----
files = []
for tree in ROOTS:
    for d, dirs, names in os.walk(tree):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(EXTENSIONS):
                files.append(os.path.join(d, name))

seen_folders = set()
for path in files:
    if path.startswith(SRC + "/"):
        folder = folder_of(path)
        if folder not in floor_of and folder not in seen_folders:
            fail(f"{os.path.dirname(path)}/ is on no floor of {ORDER}: add it to the floor it belongs on")
        seen_folders.add(folder)
if mode == "--floors":
    for folder in sorted(seen_folders | set(floor_of), key=lambda x: (floor_of.get(x, 0), x)):
        print(f"{floor_of.get(folder, '?'):>3}  {folder}")
    sys.exit(0)


# Every file under the include roots, so that an include is resolved without asking the disk.
present = set(files)
for root in {r for roots in ROOTS.values() for r in roots} - set(ROOTS):
    for d, _, names in os.walk(root):
        present.update(os.path.join(d, n) for n in names)


def resolve(path, tree, kind, name):
    candidates = [os.path.join(os.path.dirname(path), name)] if kind == '"' else []
    candidates += [os.path.join(root, name) for root in ROOTS[tree]]
    if tree == SRC:
        candidates.append(os.path.join(SRC_FALLBACK, name))
    for c in candidates:
        c = os.path.normpath(c)
        if c in present:
            return c
    return None


def test_area(path):
    # "tests/ui" for app/tests/ui/x.cpp; longer listed folders win.
    rel = path[len("app/"):]
    best = None
    for area in ceiling:
        if rel.startswith(area + "/") and (best is None or len(area) > len(best)):
            best = area
    return best


violations = []  # (from, line, to, why)
for path in files:
    tree = next(t for t in ROOTS if path.startswith(t + "/"))
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = resolve(path, tree, m.group(1), m.group(2))
            if target is None or not target.startswith("app/"):
                continue
            if tree == SRC:
                if not target.startswith(SRC + "/"):
                    violations.append((path, number, target, "the application includes test or example code"))
                    continue
                a, b = folder_of(path), folder_of(target)
                if a == b or a not in floor_of or b not in floor_of:
                    continue
                fa, fb = floor_of[a], floor_of[b]
                if fa < fb:
                    violations.append((path, number, target, f"runs back up: {a} (floor {fa}) -> {b} (floor {fb})"))
                elif fa == fb:
                    violations.append((path, number, target, f"runs across floor {fa}: {a} -> {b}"))
            elif target.startswith(SRC + "/"):
                area = test_area(path)
                b = folder_of(target)
                if area is None or b not in floor_of:
                    continue
                under = ceiling[area]
                if b in under or any(floor_of[b] < floor_of[u] for u in under):
                    continue
                violations.append((path, number, target, f"runs above its ceiling: {area} stands under "
                                   f"{' '.join(under)}, {b} is on floor {floor_of[b]}"))

if mode == "--violations":
    for pair in sorted({f"{a} -> {c}" for a, _, c, _ in violations}):
        print(pair)
    sys.exit(1 if problems else 0)

allowed = {}
with open(ALLOWED, encoding="utf-8") as f:
    for number, raw in enumerate(f, 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        parts = [p.strip() for p in line.split("->")]
        if len(parts) != 2 or not all(parts):
            fail(f"{ALLOWED}:{number}: not of the form FROM -> TO")
            continue
        allowed[tuple(parts)] = number

used = set()
for a, number, c, why in violations:
    if (a, c) in allowed:
        used.add((a, c))
    else:
        fail(f"{a}:{number} includes {c}: {why}")
for pair, number in sorted(allowed.items(), key=lambda x: x[1]):
    if pair not in used:
        fail(f"{ALLOWED}:{number}: {pair[0]} -> {pair[1]} no longer runs the wrong way: delete the line")

for p in problems:
    print(p, file=sys.stderr)
if problems:
    print(f"check-layers: {len(problems)} problem(s); the folder order is in {ORDER}", file=sys.stderr)
    sys.exit(1)
print(f"check-layers: {len(files)} files, {len(violations)} known violations left in {ALLOWED}")
PY
