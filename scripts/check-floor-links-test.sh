#!/usr/bin/env bash
# Runs scripts/check-floor-links.sh on small archives of its own, once for each kind of name a
# floor may or may not use, and fails when an answer differs from the expected one.
#   scripts/check-floor-links-test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/check-floor-links-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
cxx=${CXX:-c++}
# binutils' ar loads every linker plugin installed, about half a second a call; gcc-ar g++'s alone.
ar=$(command -v gcc-ar || echo ar)

# archive NAME SOURCE: compiles SOURCE into $work/NAME.a.
archive() {
  printf '%s\n' "$2" >"$work/$1.cpp"
  "$cxx" -std=c++20 -c "$work/$1.cpp" -o "$work/$1.o"
  rm -f "$work/$1.a"
  "$ar" rcs "$work/$1.a" "$work/$1.o"
}

# case NAME EXPECTED-EXIT EXPECTED-TEXT GROUND MIDDLE TOP: three floors from the given sources.
failures=0
case_() {
  local name=$1 want_rc=$2 want_text=$3 rc=0 out
  archive ground "$4"
  archive middle "$5"
  archive top "$6"
  out=$(bash "$here/check-floor-links.sh" "$work/ground.a" "$work/middle.a" "$work/top.a" 2>&1) || rc=$?
  if [ "$rc" != "$want_rc" ] || [[ $out != *"$want_text"* ]]; then
    echo "FAIL $name: exit $rc, wanted $want_rc with \"$want_text\"; got:" >&2
    echo "$out" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

defines_f='namespace top { int f() { return 1; } }'
calls_f='namespace top { int f(); } int use() { return top::f(); }'
case_ "a call down passes" 0 "" \
  'namespace low { int g() { return 2; } }' 'namespace low { int g(); } int mid() { return low::g(); }' "$defines_f"
case_ "a call up from the ground fails, naming it and both floors" 1 \
  "ground.a: undefined reference to top::f(), defined above it in top.a" \
  "$calls_f" 'int mid() { return 0; }' "$defines_f"
case_ "a call up one floor fails" 1 "middle.a: undefined reference to top::f()" \
  'int low() { return 0; }' "$calls_f" "$defines_f"
case_ "a call within a floor passes" 0 "" \
  "$defines_f $calls_f" 'int mid() { return 0; }' 'int high() { return 0; }'
case_ "an inline function both floors emit passes" 0 "" \
  'inline int f() { return 1; } int low() { return f(); }' 'int mid() { return 0; }' \
  'inline int f() { return 1; } int high() { return f(); }'
case_ "a name no floor defines is the program's to resolve" 0 "" \
  'int outside(); int low() { return outside(); }' 'int mid() { return 0; }' 'int high() { return 0; }'
case_ "a weak reference up fails no link" 0 "" \
  'namespace top { [[gnu::weak]] int f(); } int low() { return top::f ? top::f() : 0; }' \
  'int mid() { return 0; }' "$defines_f"

if ((failures)); then
  echo "check-floor-links-test: $failures case(s) failed" >&2
  exit 1
fi
echo "check-floor-links-test: all cases pass"
