#!/usr/bin/env bash
# Runs scripts/check-layers.sh on a small tree of its own, once for each kind of include it must
# refuse or let pass, and fails when an answer differs from the expected one.
#   scripts/check-layers-test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/check-layers-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The tree: ground <- kit and tools (one floor) <- top; a test folder and a test double's folder
# standing under kit.
make_tree() {
  rm -rf "$work/t"
  mkdir -p "$work/t/scripts" "$work/t/core/src/engine" "$work/t/gui/src" "$work/t/app/tests/kit" \
    "$work/t/app/testing/kit" "$work/t/app/examples/demo"
  cp "$here/check-layers.sh" "$work/t/scripts/"
  printf 'ground\nkit tools\ntop\n[tests]\ntests/kit kit\ntesting/kit kit\n' >"$work/t/scripts/layers.txt"
  : >"$work/t/scripts/layers-allowed.txt"
  for f in ground/base.h kit/kit.h kit/kit.cpp tools/tools.h top/top.h; do
    mkdir -p "$work/t/app/src/$(dirname "$f")"
    echo '#pragma once' >"$work/t/app/src/$f"
  done
  echo '#pragma once' >"$work/t/core/src/engine/core.h"
  echo '#pragma once' >"$work/t/gui/src/window.h"
  echo '#pragma once' >"$work/t/app/tests/kit/fixture.h"
  echo '#pragma once' >"$work/t/app/testing/kit/double.h"
}

# case NAME EXPECTED-EXIT EXPECTED-TEXT FILE LINE [ALLOWLIST-LINE]: appends LINE to FILE (under
# the tree), runs the check, and compares its exit status and the first line of its report.
failures=0
case_() {
  local name=$1 want_rc=$2 want_text=$3 file=$4 line=$5 allow=${6:-} rc=0 out
  make_tree
  mkdir -p "$(dirname "$work/t/$file")"
  echo "$line" >>"$work/t/$file"
  [ -n "$allow" ] && echo "$allow" >>"$work/t/scripts/layers-allowed.txt"
  out=$(cd "$work/t" && scripts/check-layers.sh 2>&1) || rc=$?
  if [ "$rc" != "$want_rc" ] || [[ $out != *"$want_text"* ]]; then
    echo "FAIL $name: exit $rc, wanted $want_rc with \"$want_text\"; got:" >&2
    echo "$out" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

case_ "down to a lower floor passes" 0 "0 known violations" \
  app/src/top/top.h '#include "kit/kit.h"'
case_ "own folder passes" 0 "0 known violations" \
  app/src/kit/kit.cpp '#include "kit/kit.h"'
case_ "a relative path is followed to its folder" 1 "runs back up: ground (floor 1) -> top (floor 3)" \
  app/src/ground/base.h '#include "../top/top.h"'
case_ "core and gui headers are not app floors" 0 "0 known violations" \
  app/src/ground/base.h '#include "engine/core.h"'
case_ "back up names both files" 1 "app/src/ground/base.h:2 includes app/src/top/top.h: runs back up" \
  app/src/ground/base.h '#include "top/top.h"'
case_ "across one floor names both folders" 1 "runs across floor 2: kit -> tools" \
  app/src/kit/kit.cpp '#include "tools/tools.h"'
case_ "angle brackets resolve like quotes" 1 "runs back up: kit (floor 2) -> top (floor 3)" \
  app/src/kit/kit.h '#include <top/top.h>'
case_ "the application never includes tests" 1 "the application includes test or example code" \
  app/src/top/top.h '#include "../../tests/kit/fixture.h"'
case_ "the application never includes test doubles" 1 "top.h:2 includes app/testing/kit/double.h: the application includes test" \
  app/src/top/top.h '#include "testing/kit/double.h"'
case_ "tests and examples include test doubles" 0 "0 known violations" \
  app/tests/kit/kit_test.cpp '#include "testing/kit/double.h"'
case_ "a test double under its ceiling passes" 0 "0 known violations" \
  app/testing/kit/double.cpp '#include "kit/kit.h"'
case_ "a test double above its ceiling fails" 1 "runs above its ceiling: testing/kit stands under kit" \
  app/testing/kit/double.cpp '#include "top/top.h"'
case_ "a test under its ceiling passes" 0 "0 known violations" \
  app/tests/kit/kit_test.cpp '#include "kit/kit.h"'
case_ "a test above its ceiling fails" 1 "runs above its ceiling: tests/kit stands under kit" \
  app/tests/kit/kit_test.cpp '#include "top/top.h"'
case_ "tests without a ceiling include anything" 0 "0 known violations" \
  app/examples/demo/main.cpp '#include "top/top.h"'
case_ "a folder on no floor fails" 1 "app/src/fresh/ is on no floor" \
  app/src/fresh/fresh.cpp '// new'
case_ "an allowed violation passes" 0 "1 known violations" \
  app/src/ground/base.h '#include "top/top.h"' 'app/src/ground/base.h -> app/src/top/top.h'
case_ "an allowance whose include is gone fails" 1 "no longer runs the wrong way: delete the line" \
  app/src/top/top.h '// nothing' 'app/src/ground/base.h -> app/src/top/top.h'
case_ "a malformed allowance fails" 1 "not of the form FROM -> TO" \
  app/src/top/top.h '// nothing' 'app/src/ground/base.h app/src/top/top.h'

if ((failures)); then
  echo "check-layers-test: $failures case(s) failed" >&2
  exit 1
fi
echo "check-layers-test: all cases pass"
