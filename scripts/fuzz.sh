#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them.
#   scripts/fuzz.sh <target> [seconds] [extra libFuzzer args...]
#   scripts/fuzz.sh --replay
# <target> is a file name under fuzz/core or fuzz/app without ".cpp".
# Crashing inputs land in fuzz/findings/<target>/; the corpus in build-fuzz/corpus/<target>/.
# Seeds: fuzz/seeds/<target>/ and the folders listed in fuzz/seeds/<target>.dirs.
# --replay builds every target, of the core and of the application (build-fuzz-replay/,
# VELTO_FUZZ_DIR), and runs each of them once over its seeds and saved findings: what ./test.sh
# does, so that a change which breaks the fuzz build or brings a finding back fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/clang.sh
fuzz_flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"

# Seed folders of a target: fuzz/seeds/<target>/ and those kept elsewhere in the tree (test
# fixtures, shipped assets): one path from the repository root a line in
# fuzz/seeds/<target>.dirs; "#" starts a comment. A second word, hex bytes, is put before each
# file, for targets whose input starts with option bytes; those seeds are written to
# <dir>/seeds/<target>/.
seed_dirs() {
  local target=$1 dir=$2 line d prefix out f
  seeds=()
  [ -d "fuzz/seeds/$target" ] && seeds+=("fuzz/seeds/$target")
  local list="fuzz/seeds/$target.dirs"
  [ -f "$list" ] || return 0
  while IFS= read -r line || [ -n "$line" ]; do
    read -r d prefix _ <<<"${line%%#*}" || true
    [ -z "$d" ] && continue
    [ -d "$d" ] || { echo "fuzz.sh: $list names $d, which is no folder" >&2; exit 1; }
    if [ -n "$prefix" ]; then
      [[ $prefix =~ ^([0-9A-Fa-f]{2})+$ ]] || { echo "fuzz.sh: $list: $prefix is no hex bytes" >&2; exit 1; }
      out="$dir/seeds/$target/${d//\//_}"
      rm -rf "$out" && mkdir -p "$out"
      for f in "$d"/*; do
        if [ -f "$f" ]; then { printf "$(sed 's/../\\x&/g' <<<"$prefix")"; cat "$f"; } >"$out/${f##*/}"; fi
      done
      d=$out
    fi
    seeds+=("$d")
  done <"$list"
}

if [ "${1:-}" = --replay ]; then
  dir=${VELTO_FUZZ_DIR:-build-fuzz-replay}
  # A folder configured for the core targets alone (as replays once were) is configured again.
  if [ ! -f "$dir/build.ninja" ] || grep -q '^VELTO_CORE_ONLY:BOOL=ON' "$dir/CMakeCache.txt" 2>/dev/null; then
    # Only what the targets need (ninja builds nothing else of the gui and application layers),
    # in unity batches and not optimised (a fifth less compile time than -O1): a replay runs a
    # few inputs. The sanitizers stay, so a finding still fails.
    CC=$VELTO_CLANG CXX=$VELTO_CLANGXX cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELTO_FUZZ=ON -DVELTO_CORE_ONLY=OFF -DVELTO_BENCH=OFF -DVELTO_LIB_UNITY=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" \
      -DCMAKE_CXX_FLAGS="$fuzz_flags" -DCMAKE_C_FLAGS="$fuzz_flags" >/dev/null
  fi
  targets=()
  for f in fuzz/core/*.cpp fuzz/app/*.cpp; do n=${f##*/}; targets+=("fuzz_${n%.cpp}"); done
  cmake --build "$dir" --target "${targets[@]}" -j "${VELTO_JOBS:-$(nproc)}"
  failed=()
  for t in "${targets[@]}"; do
    target=${t#fuzz_}
    seed_dirs "$target" "$dir"
    [ -d "fuzz/findings/$target" ] && seeds+=("fuzz/findings/$target")
    inputs=()
    for d in "${seeds[@]}"; do
      while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$d" -type f -print0 | sort -z)
    done
    ((${#inputs[@]})) || continue
    # Files given one by one are each run once, and nothing is written beside them.
    if "$dir/fuzz/$t" -timeout=30 -rss_limit_mb=4096 "${inputs[@]}" >"$dir/$t.replay.log" 2>&1; then
      echo "fuzz replay: $target: ${#inputs[@]} inputs"
    else
      tail -n 40 "$dir/$t.replay.log" >&2
      failed+=("$target")
    fi
  done
  if ((${#failed[@]})); then
    echo "fuzz replay failed: ${failed[*]} (logs in $dir/)" >&2
    exit 1
  fi
  exit 0
fi

target=${1:?usage: scripts/fuzz.sh <target> [seconds] | --replay}
secs=${2:-600}
shift $(( $# > 1 ? 2 : 1 ))
core_only=ON
[ -f "fuzz/app/$target.cpp" ] && core_only=OFF
dir=build-fuzz
[ "$core_only" = OFF ] && dir=build-fuzz-app
# Several fuzzers may be started at once: one build at a time per build dir.
mkdir -p "$dir"
exec 9>"$dir/.build-lock"
flock 9
if [ ! -f "$dir/build.ninja" ]; then
  CC=$VELTO_CLANG CXX=$VELTO_CLANGXX cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTO_FUZZ=ON -DVELTO_CORE_ONLY=$core_only -DVELTO_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$fuzz_flags" -DCMAKE_C_FLAGS="$fuzz_flags" >/dev/null
fi
cmake --build "$dir" --target "fuzz_$target" -j "$(nproc)"
flock -u 9
mkdir -p "$dir/corpus/$target" "fuzz/findings/$target"
seed_dirs "$target" "$dir"
"$dir/fuzz/fuzz_$target" "$dir/corpus/$target" "${seeds[@]}" -max_total_time="$secs" \
  -artifact_prefix="fuzz/findings/$target/" -timeout=10 -rss_limit_mb=4096 "$@"
