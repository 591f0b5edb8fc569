#!/usr/bin/env bash
# Checks that the program reaches files one way only. Every file and folder the program opens,
# creates, renames or removes under a library root goes through store::Confined
# (core/src/store/confined.h), which works from the root's descriptor and never leaves it; a
# file the person chose outside a library goes through it too (Confined::chosen). This check
# fails when code in core/src or app/src (confined.cpp itself aside) opens, creates, renames or
# removes a path another way: std::filesystem's create/rename/remove/copy calls, file streams,
# fopen, the open/openat/rename/unlink/mkdir system calls, or QFile, QSaveFile and QDir on a
# path.
#
# The few uses that are no library's files (the log folder, settings kept outside any library,
# a file the person chose in a dialog), and those still waiting to move to the layer, are listed
# in scripts/file-access-allowed.txt, one a line: "FILE: CODE  ## why", CODE being the line of
# source as it stands (spaces at its ends left out). A line found in no entry fails, an entry
# without a reason fails, and an entry whose line is gone fails too: delete it with the line.
#
#   scripts/check-file-access.sh          check; exit 1 on any unlisted use or stale entry
#   scripts/check-file-access.sh --list   print every use in the allowlist's format
# Needs bash and python3 only; reads nothing but the tree.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-check}
case $mode in
  check | --list) ;;
  *) echo "usage: scripts/check-file-access.sh [--list]" >&2; exit 2 ;;
esac

exec /usr/bin/python3 - "$repo" "$mode" <<'PY'
import os
import re
import sys

repo, mode = sys.argv[1], sys.argv[2]
os.chdir(repo)

ROOTS = ["core/src", "app/src"]
LAYER = {"core/src/store/confined.cpp"}
ALLOWED = "scripts/file-access-allowed.txt"

FS = r"(?:std::filesystem|fs|std::experimental::filesystem)::"
PATTERNS = [
    FS + r"(?:create_directories|create_directory|create_symlink|create_hard_link|create_directory_symlink|"
         r"rename|remove|remove_all|copy|copy_file|copy_symlink|resize_file|permissions)\s*\(",
    r"\bstd::(?:ofstream|ifstream|fstream|basic_ofstream|basic_ifstream|basic_fstream)\b",
    r"\bf(?:re)?open(?:64)?\s*\(",
    r"(?<![\w>)\]])::(?:open|openat|openat2|creat|rename|renameat|renameat2|unlink|unlinkat|mkdir|mkdirat|rmdir|"
    r"link|linkat|symlink|symlinkat|truncate|mkfifo|mknod|chmod|fchmodat|chown|utimensat)\s*\(",
    r"\bQFile\s*(?:\w+\s*)?\(\s*[^)\s]",
    r"\bQFile::(?:copy|rename|remove|link|moveToTrash|setPermissions|resize)\b",
    r"\bQSaveFile\b",
    r"\bQDir\b.*\.(?:mkpath|mkdir|rmdir|rmpath|remove|rename|removeRecursively)\s*\(",
    r"\bQDir\s*\([^)]*\)\s*\.(?:mkpath|mkdir|rmdir|rmpath|remove|rename|removeRecursively)\s*\(",
    r"\bQLockFile\b",
    r"\bQTemporaryFile\b",
]
PATTERN = re.compile("|".join("(?:%s)" % p for p in PATTERNS))


def code_of(line):
    # A line comment is no code; "//" inside a string is rare enough to cut there too.
    stripped = line.strip()
    if stripped.startswith("//") or stripped.startswith("*") or stripped.startswith("/*"):
        return ""
    at = line.find("//")
    return line if at < 0 else line[:at]


found = []  # (file, line number, code)
for root in ROOTS:
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith((".cpp", ".h", ".hpp", ".cc", ".inc")):
                continue
            path = os.path.join(dirpath, name)
            if path in LAYER:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    if PATTERN.search(code_of(line)):
                        found.append((path, number, line.strip()))

if mode == "--list":
    for path, number, code in found:
        print("%s: %s  ## " % (path, code))
    sys.exit(0)

allowed = {}  # (file, code) -> [line number in the allowlist, used]
problems = []
if os.path.exists(ALLOWED):
    with open(ALLOWED, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            entry, sep, why = text.partition("  ## ")
            path, colon, code = entry.partition(": ")
            if not sep or not why.strip():
                problems.append("%s:%d gives no reason (\"FILE: CODE  ## why\")" % (ALLOWED, number))
                continue
            if not colon:
                problems.append("%s:%d is not \"FILE: CODE  ## why\"" % (ALLOWED, number))
                continue
            allowed.setdefault((path.strip(), code.strip()), [number, False])

for path, number, code in found:
    hit = allowed.get((path, code))
    if hit:
        hit[1] = True
        continue
    problems.append("%s:%d reaches a file another way than store::Confined: %s" % (path, number, code))
for (path, code), (number, used) in sorted(allowed.items(), key=lambda kv: kv[1][0]):
    if not used:
        problems.append("%s:%d allows a line that is gone: %s: %s" % (ALLOWED, number, path, code))

for p in problems:
    print(p)
print("%d uses outside the layer, %d allowed, %d problems" % (len(found), len(allowed), len(problems)))
sys.exit(1 if problems else 0)
PY
