#!/usr/bin/env bash
# Fails when a static library of the application's floors uses a name that only a library above
# it defines: the link check that -z defs makes for the shared libraries, for the static build,
# where the program's one link would resolve such a call without a word.
#   scripts/check-floor-links.sh ARCHIVE...   the floors' archives from the ground up
# Each archive may use what it or an archive before it defines; a name it leaves undefined that
# only a later archive defines is reported with both archives. Names none of them define (Qt, the
# gui layer, the standard library) are the program link's to resolve. Needs nm, c++filt, python3.
set -euo pipefail
if (($# == 0)); then
  echo "usage: scripts/check-floor-links.sh ARCHIVE..." >&2
  exit 2
fi

exec /usr/bin/python3 - "$@" <<'PY'
import os
import shutil
import subprocess
import sys

archives = sys.argv[1:]
# binutils' nm loads every linker plugin installed (LLVM's gold plugins among them), about half a
# second a call; gcc-nm loads g++'s alone. NM chooses another.
nm = os.environ.get("NM") or shutil.which("gcc-nm") or "nm"


def symbols(archive):
    # nm's POSIX format: "name type [value size]" a line, with "archive[member]:" headers.
    out = subprocess.run([nm, "-g", "-P", archive], check=True, capture_output=True, text=True).stdout
    defined, used = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            used.add(name)
        elif kind not in ("w", "v"):  # weak references fail no link
            defined.add(name)
    return defined, used


tables = [symbols(a) for a in archives]
below = set()
found = []
for i, (defined, used) in enumerate(tables):
    below |= defined
    for name in sorted(used - below):
        above = [archives[j] for j in range(i + 1, len(archives)) if name in tables[j][0]]
        if above:
            found.append((archives[i], name, above[0]))

if found:
    names = subprocess.run(["c++filt"], input="\n".join(n for _, n, _ in found), check=True,
                           capture_output=True, text=True).stdout.splitlines()
    for (archive, _, above), name in zip(found, names):
        print(f"{os.path.basename(archive)}: undefined reference to {name}, defined above it in "
              f"{os.path.basename(above)}", file=sys.stderr)
    print(f"check-floor-links: {len(found)} call(s) run up the floors", file=sys.stderr)
    sys.exit(1)
PY
