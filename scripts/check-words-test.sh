#!/usr/bin/env bash
# Runs scripts/check-words.sh on a small tree of its own, once for each way a text may be
# written, and fails when an answer differs from the expected one.
#   scripts/check-words-test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/check-words-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# case NAME EXPECTED-EXIT EXPECTED-TEXT FILE TEXT: writes TEXT as FILE (under app/src of a fresh
# tree), runs the check, and compares its exit status and report.
failures=0
case_() {
  local name=$1 want_rc=$2 want_text=$3 file=$4 body=$5 rc=0 out
  rm -rf "$work/t"
  mkdir -p "$work/t/scripts" "$work/t/app/src/$(dirname "$file")"
  cp "$here/check-words.sh" "$work/t/scripts/"
  printf '%s\n' "$body" >"$work/t/app/src/$file"
  out=$(cd "$work/t" && scripts/check-words.sh 2>&1) || rc=$?
  if [ "$rc" != "$want_rc" ] || [[ $out != *"$want_text"* ]]; then
    echo "FAIL $name: exit $rc, wanted $want_rc with \"$want_text\"; got:" >&2
    echo "$out" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

case_ "a literal pair fails with its line" 1 "app/src/home/page.cpp:2: a Chinese and English pair" \
  home/page.cpp $'// The page.\nauto t = settings::pick("主页", "Home");'
case_ "a pair over two lines fails" 1 "app/src/home/page.cpp:1:" \
  home/page.cpp $'auto t = pick("主页",\n              "Home");'
case_ "literals joined and wrapped still fail" 1 "1 inline pair" \
  home/page.cpp 'auto t = pick(std::string_view("主" "页"), std::string_view("Home"));'
case_ "a pair built from parts fails" 1 "1 inline pair" \
  home/page.cpp 'auto t = pick("已选 " + n + " 项", "Selected: " + n);'
case_ "every pair of a file is named" 1 "2 inline pair" \
  home/page.cpp $'auto a = pick("主页", "Home");\nauto b = pick("设置", "Settings");'
case_ "the table's lookup passes" 0 "0 inline pair" \
  home/page.cpp 'auto t = settings::localized("主页");'
case_ "a pair that comes as data passes" 0 "0 inline pair" \
  home/page.cpp 'auto t = pick(row.zh, row.en);'
case_ "one literal and one datum pass" 0 "0 inline pair" \
  home/page.cpp 'auto t = pick("主页", row.en);'
case_ "a longer name ending in pick passes" 0 "0 inline pair" \
  home/page.cpp 'on_pick("主页", "Home");'
case_ "a call in a comment passes" 0 "0 inline pair" \
  home/page.cpp $'// pick("主页", "Home")\n/* pick("设置",\n "Settings") */'
case_ "a call inside a literal passes" 0 "0 inline pair" \
  home/page.cpp 'auto t = "pick(\"主页\", \"Home\")";'
case_ "the localisation floor itself passes" 0 "0 inline pair" \
  base/localize.h 'template <class T> T pick(T a, T b); auto t = pick("主页", "Home");'

if [ "$failures" != 0 ]; then
  echo "check-words-test: $failures case(s) failed" >&2
  exit 1
fi
echo "check-words-test: all cases pass"
