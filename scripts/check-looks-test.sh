#!/usr/bin/env bash
# Runs scripts/check-looks.sh on a small tree of its own, once for each kind of line it must
# refuse or let pass, and fails when an answer differs from the expected one.
#   scripts/check-looks-test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/check-looks-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

make_tree() {
  rm -rf "$work/t"
  mkdir -p "$work/t/scripts" "$work/t/app/src/themes" "$work/t/app/src/kit"
  cp "$here/check-looks.sh" "$work/t/scripts/"
  : >"$work/t/scripts/looks-allowed.txt"
  echo '#pragma once' >"$work/t/app/src/themes/colors.h"
  echo '#include "kit/kit.h"' >"$work/t/app/src/kit/kit.cpp"
}

# case NAME EXPECTED-EXIT EXPECTED-TEXT FILE LINE [ALLOWLIST-LINE]: appends LINE to FILE (under
# the tree), runs the check, and compares its exit status and its report.
failures=0
case_() {
  local name=$1 want_rc=$2 want_text=$3 file=$4 line=$5 allow=${6:-} rc=0 out
  make_tree
  mkdir -p "$(dirname "$work/t/$file")"
  echo "$line" >>"$work/t/$file"
  [ -n "$allow" ] && echo "$allow" >>"$work/t/scripts/looks-allowed.txt"
  out=$(cd "$work/t" && scripts/check-looks.sh 2>&1) || rc=$?
  if [ "$rc" != "$want_rc" ] || [[ $out != *"$want_text"* ]]; then
    echo "FAIL $name: exit $rc, wanted $want_rc with \"$want_text\"; got:" >&2
    echo "$out" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

clean="0 allowed match(es) left"
lit="a literal colour outside the theme tokens"
look="a branch on the look outside the theme tokens"
case_ "a token passes" 0 "$clean" \
  app/src/kit/kit.cpp '  return colors::menu_border();'
case_ "a hex colour names its file and line" 1 "app/src/kit/kit.cpp:2: $lit (hex)" \
  app/src/kit/kit.cpp '  return theme::c(0xDEE0E3);'
case_ "eight digits with an alpha are a colour" 1 "$lit (hex)" \
  app/src/kit/kit.cpp '  return gui::rgba(0x1F23294D);'
case_ "a u suffix is still a colour" 1 "$lit (hex)" \
  app/src/kit/kit.cpp '  return theme::c(ok ? v : 0x3A85F7u);'
case_ "the themes folder holds the literals" 0 "$clean" \
  app/src/themes/colors.cpp '  X(menu, border, Adapted, rgb(0xDEE0E3), rgb(0xDEE0E3))'
case_ "a literal in a comment passes" 0 "$clean" \
  app/src/kit/kit.cpp '  int x = 1;  // was 0xDEE0E3'
case_ "other hex numbers pass" 0 "$clean" \
  app/src/kit/kit.cpp '  if (cp < 0x10000 || mask == 0xFF || v > 0xFFFFFFFFull) return;'
case_ "gui::hsla with numbers is a colour" 1 "$lit (colour)" \
  app/src/kit/kit.cpp '  return gui::hsla(0, 0, 1, 0.45f);'
case_ "a local hsla helper with numbers is a colour" 1 "$lit (colour)" \
  app/src/kit/kit.cpp '  return hsla(0.5833f, 0.0882f, 0.1333f, 0.3f);'
case_ "a braced Hsla with numbers is a colour" 1 "$lit (colour)" \
  app/src/kit/kit.h 'constexpr gui::Hsla DARK{0.6666667f, 0.022222f, 0.176471f, 1.0f};'
case_ "a braced Hsla made from a token passes" 0 "$clean" \
  app/src/kit/kit.cpp '  return gui::Hsla{c.h, c.s, c.l, 0.18f};'
case_ "tv ? is a branch on the look" 1 "$look (look)" \
  app/src/kit/kit.cpp '  const float r = tv ? 6.f : 3.f;'
case_ "a tovik call before ? is a branch on the look" 1 "$look (look)" \
  app/src/kit/kit.cpp '  weight = tovik_look() ? 500 : 700;'
case_ "handing the look to a token passes" 0 "$clean" \
  app/src/kit/kit.cpp '  const float r = metrics::block_radius(tv);'
case_ "an allowed match passes" 0 "1 allowed match(es) left" \
  app/src/kit/kit.cpp '  if (cp > 0x10FFFF) return;' 'app/src/kit/kit.cpp hex 1 # the highest code point'
case_ "one more than allowed fails" 1 "allows 1 hex match(es) in app/src/kit/kit.cpp, found 2" \
  app/src/kit/kit.cpp '  if (cp > 0x10FFFF || cp == 0xC0FFEE) return;' 'app/src/kit/kit.cpp hex 1 # the highest code point'
case_ "an allowance larger than the matches fails" 1 "has 0 hex match(es), not 1: lower the count" \
  app/src/kit/kit.cpp '// nothing' 'app/src/kit/kit.cpp hex 1 # the highest code point'
case_ "an allowance without its reason fails" 1 "not of the form PATH KIND COUNT # why" \
  app/src/kit/kit.cpp '  if (cp > 0x10FFFF) return;' 'app/src/kit/kit.cpp hex 1'

if ((failures)); then
  echo "check-looks-test: $failures case(s) failed" >&2
  exit 1
fi
echo "check-looks-test: all cases pass"
