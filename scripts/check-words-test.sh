#!/usr/bin/env bash
# Runs scripts/check-words.sh on a small tree of its own, once for each way a text may be
# written, and fails when an answer differs from the expected one.
#   scripts/check-words-test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/check-words-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# case NAME EXPECTED-EXIT EXPECTED-TEXT FILE TEXT [TABLE]: writes TEXT as FILE (under app/src of a
# fresh tree) and TABLE, when given, as its lookup table, runs the check, and compares its exit
# status and report.
failures=0
case_() {
  local name=$1 want_rc=$2 want_text=$3 file=$4 body=$5 table=${6-} rc=0 out
  rm -rf "$work/t"
  mkdir -p "$work/t/scripts" "$work/t/app/src/$(dirname "$file")" "$work/t/app/src/base"
  cp "$here/check-words.sh" "$work/t/scripts/"
  printf '%s\n' "$body" >"$work/t/app/src/$file"
  [ -z "$table" ] || printf '%s\n' "$table" >"$work/t/app/src/base/lookup_table.inc"
  out=$(cd "$work/t" && scripts/check-words.sh 2>&1) || rc=$?
  if [ "$rc" != "$want_rc" ] || [[ $out != *"$want_text"* ]]; then
    echo "FAIL $name: exit $rc, wanted $want_rc with \"$want_text\"; got:" >&2
    echo "$out" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

case_ "a literal pair fails with its line" 1 "app/src/home/page.cpp:2: a Chinese and English pair written inline" \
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

# Texts chosen by language in place.
case_ "a conditional between Chinese and English fails" 1 "app/src/home/page.cpp:1: a Chinese and an English text chosen inline" \
  home/page.cpp 'auto t = english ? "Home" : "主页";'
case_ "either branch may hold the Chinese" 1 "1 inline pair" \
  home/page.cpp 'auto t = zh ? "主页" : "Home";'
case_ "branches built from parts fail" 1 "1 inline pair" \
  home/page.cpp 'auto t = en ? "Today " + hm(c) : "今天 " + hm(c);'
case_ "a date format chosen by language fails" 1 "1 inline pair" \
  home/page.cpp 'auto t = en ? p2(m) + "-" + p2(d) : n(m) + "月" + n(d) + "日";'
case_ "a conditional over lines inside a call fails" 1 "app/src/home/page.cpp:1:" \
  home/page.cpp $'return gui::error(english ? "Use a letter"\n                          : "请使用字母");'
case_ "a nested conditional is read on its own" 1 "1 inline pair" \
  home/page.cpp 'auto t = a ? "主页" : b ? "Home" : "设置";'
case_ "a conditional between two keys passes" 0 "0 inline pair" \
  home/page.cpp 'auto t = settings::localized(one ? "one\004已选 {} 项" : "已选 {} 项");'
case_ "a conditional between two Chinese texts passes" 0 "0 inline pair" \
  home/page.cpp 'auto t = diff == 1 ? "下周" : "本周";'
case_ "a conditional between looked-up texts passes" 0 "0 inline pair" \
  home/page.cpp 'auto t = starred ? localized("取消收藏") : localized("row menu\004收藏");'
case_ "a key and an icon name pass" 0 "0 inline pair" \
  home/page.cpp 'auto r = row(open ? "folder-open" : "folder", localized("文件夹"));'
case_ "a Chinese text or nothing passes" 0 "0 inline pair" \
  home/page.cpp 'auto t = deleted ? "（已删除）" : "";'
case_ "punctuation alone is no Chinese text" 0 "0 inline pair" \
  home/page.cpp 'text += (i ? "、" : "") + labels[i];'
case_ "a scope inside a branch is no colon" 0 "0 inline pair" \
  home/page.cpp 'auto t = a ? settings::localized("主页") : std::string("x");'
case_ "a conditional in a comment passes" 0 "0 inline pair" \
  home/page.cpp '// english ? "Home" : "主页"'
case_ "a question mark in a literal passes" 0 "0 inline pair" \
  home/page.cpp $'auto t = localized("是否删除？");\nauto u = "a ? b : 主页";'

# Chinese texts shown without the table.
case_ "a Chinese literal given to an element fails" 1 "app/src/home/page.cpp:1: a Chinese text shown without the table" \
  home/page.cpp 'auto d = gui::div().child("主页");'
case_ "a wrapped literal fails" 1 "1 inline pair" \
  home/page.cpp 'auto d = gui::div().child(std::string("主页") + name);'
case_ "a Chinese error fails" 1 "1 inline pair" \
  home/page.cpp 'return gui::error("无法打开");'
case_ "a Chinese date format fails" 1 "1 inline pair" \
  home/page.cpp 'std::snprintf(b, sizeof b, "%lld年 %u月", y, m);'
case_ "a text from the table passes" 0 "0 inline pair" \
  home/page.cpp 'auto d = gui::div().child(localized("主页")).child(settings::filled("已选 {} 项", {n}));'
case_ "a key handed to a helper passes" 0 "0 inline pair" \
  home/page.cpp 'auto d = gui::div().child(section_label("按钮文字"));'
case_ "an English format passes" 0 "0 inline pair" \
  home/page.cpp 'std::snprintf(b, sizeof b, "%02u:%02u", h, m);'
case_ "a Chinese log line passes" 0 "0 inline pair" \
  home/page.cpp 'std::fprintf(stderr, "无法保存：%s\n", e);'

# Keys the table does not hold.
table=$'// The table.\n{"主页", "Home"},\n{"row menu\\004收藏", "Add to favorites"},\n{"已选 {} 项", "Selected: {}"},\n{"one\\004已选 {} 项", "Selected: {}"},'
case_ "a key the table holds passes" 0 "0 inline pair" \
  home/page.cpp 'auto t = settings::localized("主页");' "$table"
case_ "a key missing from the table fails" 1 "app/src/home/page.cpp:1: a Chinese text the table does not hold" \
  home/page.cpp 'auto t = settings::localized("设置");' "$table"
case_ "a key with its context is read whole" 0 "0 inline pair" \
  home/page.cpp 'auto t = localized("row menu\004收藏");' "$table"
case_ "a context the table lacks fails" 1 "1 inline pair" \
  home/page.cpp 'auto t = localized("menu\004收藏");' "$table"
case_ "each branch of a conditional key is looked for" 1 "1 inline pair" \
  home/page.cpp 'auto t = settings::filled(one ? "one\004已选 {} 项" : "已选 {} 个", {n});' "$table"
case_ "a key split over literals is joined" 1 "1 inline pair" \
  home/page.cpp $'auto t = label("主"\n              "页面");' "$table"
case_ "every lookup is checked" 1 "3 inline pair" \
  home/page.cpp $'auto a = counted(n, "已选 {} 个");\nauto b = dated("y年M月", c);\nauto d = localize("设置");' "$table"
case_ "a key built at run time is not read" 0 "0 inline pair" \
  home/page.cpp 'auto t = localized(row.key); auto u = label(std::string("设") + x);' "$table"
case_ "a Latin key is not read" 0 "0 inline pair" \
  home/page.cpp 'auto t = localized("Markdown");' "$table"

if [ "$failures" != 0 ]; then
  echo "check-words-test: $failures case(s) failed" >&2
  exit 1
fi
echo "check-words-test: all cases pass"
