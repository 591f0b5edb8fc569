#!/usr/bin/env bash
# How much code each translation unit of the application makes the compiler read.
#   scripts/header-cost.sh [--top N] [--jobs N] [--build DIR]
# Configures the checkout without unity batches into a folder of its own (configure only, no
# build; DIR reuses one), then preprocesses every unit of app/src, app/tests and app/examples
# (g++ -E with its own flags, <jobs> at once, default 2) and prints per folder the average,
# median and largest line counts, how many units reach QtGui, and the headers that cost most:
# the lines one header alone preprocesses to, times the units that reach it.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
top=25
jobs=2
dir=""
while (($#)); do
  case $1 in
    --top) top=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) dir=$2; shift 2 ;;
    *) echo "usage: scripts/header-cost.sh [--top N] [--jobs N] [--build DIR]" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d /tmp/velto-header-cost.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ -z "$dir" ]; then dir=$work/build; fi
if [ ! -f "$dir/compile_commands.json" ]; then
  # The flags of the test build (scripts/setup.sh), each file compiled on its own and without the
  # precompiled headers: what the sources themselves include.
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_LIGHT_DEBUG_INFO=ON \
    -DVELTO_QUICK_OPT=ON -DVELTO_LIB_UNITY=OFF -DVELTO_UNITY=OFF -DVELTO_SHARED_LIBS=ON -DVELTO_PCH=OFF >/dev/null
fi

python3 - "$src" "$dir/compile_commands.json" "$work" "$top" "$jobs" <<'EOF'
import json, os, shlex, statistics, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

src, db, work, top, jobs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
groups = {"app/src": [], "app/tests": [], "app/examples": []}
for e in json.load(open(db)):
    rel = os.path.relpath(e["file"], src)
    for g in groups:
        if rel.startswith(g + "/") and rel.endswith(".cpp"):
            groups[g].append(e)

def preprocess_args(e):
    args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a not in ("-c", e["file"]) and not a.startswith("-W"):
            out.append(a)
    # The ccache launcher is not needed to preprocess.
    if os.path.basename(out[0]) == "ccache":
        out = out[1:]
    return out

def headers(stderr):
    # -H prints one line per header read, dots for the depth.
    for line in stderr.splitlines():
        s = line.lstrip(".")
        if s != line and s.startswith(" "):
            yield os.path.normpath(s.strip())

def measure(e):
    cmd = preprocess_args(e) + ["-E", "-H", e["file"]]
    r = subprocess.run(cmd, cwd=e["directory"], capture_output=True, text=True)
    if r.returncode:
        sys.exit(f"header-cost: cannot preprocess {e['file']}:\n{r.stderr[-2000:]}")
    return e, r.stdout.count("\n"), set(headers(r.stderr))

reach, flags = {}, None
print(f"{'units':<14}{'n':>5}{'average':>10}{'median':>10}{'max':>10}{'QtGui':>8}{'QtCore':>8}")
with ThreadPoolExecutor(jobs) as pool:
    for g, units in groups.items():
        if not units:
            continue
        lines, gui, core = [], 0, 0
        for e, n, hs in pool.map(measure, units):
            lines.append(n)
            gui += any("/QtGui/" in h for h in hs)
            core += any("/QtCore/" in h for h in hs)
            for h in hs:
                reach[h] = reach.get(h, 0) + 1
            if flags is None and g == "app/src":
                flags = e
        print(f"{g:<14}{len(units):>5}{round(statistics.mean(lines)):>10}"
              f"{round(statistics.median(lines)):>10}{max(lines):>10}{gui:>8}{core:>8}")

# The project's own headers and the standard or Qt headers they include directly, each measured
# alone with the flags of an application unit.
def ours(h):
    return h.startswith(src + "/")
candidates = [h for h in reach if ours(h) or "/QtGui/" in h or "/QtCore/" in h or "/c++/" in h]
candidates.sort(key=lambda h: -reach[h])
candidates = candidates[: max(top * 8, 200)]
def alone(h):
    unit = os.path.join(work, f"alone_{abs(hash(h))}.cpp")
    with open(unit, "w") as f:
        f.write(f'#include "{h}"\n')
    cmd = [a for a in preprocess_args(flags) if a != flags["file"]] + ["-E", unit]
    r = subprocess.run(cmd, cwd=flags["directory"], capture_output=True, text=True)
    return h, (r.stdout.count("\n") if r.returncode == 0 else 0)
with ThreadPoolExecutor(jobs) as pool:
    sizes = dict(pool.map(alone, candidates))
total = sum(len(u) for u in groups.values())
print(f"\nheaders that cost most (lines alone x units reached, of {total} units):")
print(f"{'lines alone':>12}{'units':>7}{'M lines':>9}  header")
for h in sorted(sizes, key=lambda h: -sizes[h] * reach[h])[:top]:
    name = os.path.relpath(h, src) if ours(h) else h
    print(f"{sizes[h]:>12}{reach[h]:>7}{sizes[h] * reach[h] / 1e6:>9.1f}  {name}")
EOF
