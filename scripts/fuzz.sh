#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them.
#   scripts/fuzz.sh <target> [seconds] [extra libFuzzer args...]
# <target> is a file name under fuzz/core or fuzz/app without ".cpp".
# Crashing inputs land in fuzz/findings/<target>/; the corpus in build-fuzz/corpus/<target>/.
# Seeds: fuzz/seeds/<target>/ and the folders listed in fuzz/seeds/<target>.dirs.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh <target> [seconds]}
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
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTO_FUZZ=ON -DVELTO_CORE_ONLY=$core_only -DVELTO_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined" \
    -DCMAKE_C_FLAGS="-fsanitize=address,undefined,fuzzer-no-link" >/dev/null
fi
cmake --build "$dir" --target "fuzz_$target" -j "$(nproc)"
flock -u 9
mkdir -p "$dir/corpus/$target" "fuzz/findings/$target"
seeds=()
[ -d "fuzz/seeds/$target" ] && seeds+=("fuzz/seeds/$target")
# Seed folders kept elsewhere in the tree (test fixtures, shipped assets): one path
# from the repository root a line in fuzz/seeds/<target>.dirs; "#" starts a comment.
# A second word, hex bytes, is put before each file, for targets whose input starts
# with option bytes; those seeds are written to $dir/seeds/<target>/.
list="fuzz/seeds/$target.dirs"
if [ -f "$list" ]; then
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
fi
"$dir/fuzz/fuzz_$target" "$dir/corpus/$target" "${seeds[@]}" -max_total_time="$secs" \
  -artifact_prefix="fuzz/findings/$target/" -timeout=10 -rss_limit_mb=4096 "$@"
