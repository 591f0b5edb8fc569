#!/usr/bin/env bash
# Builds the floor probes of app/CMakeLists.txt and fails unless each links or fails to link as
# expected, a failure naming the function the probe calls up the floors (not a compile error).
#   scripts/check-floor-probes.sh BUILD_DIR FUNCTION TARGET:yes|no...
set -uo pipefail
if (($# < 3)); then
  echo "usage: scripts/check-floor-probes.sh BUILD_DIR FUNCTION TARGET:yes|no..." >&2
  exit 2
fi
build=$1 function=$2
shift 2
failures=0
for case in "$@"; do
  target=${case%:*} want=${case##*:}
  out=$(cmake --build "$build" --target "$target" 2>&1)
  rc=$?
  if [ "$want" = yes ] && ((rc == 0)); then
    echo "ok   $target links"
  elif [ "$want" = no ] && ((rc != 0)) && grep -Eq "undefined (symbol|reference).*$function" <<<"$out"; then
    echo "ok   $target fails to link: $(grep -Em1 "undefined (symbol|reference).*$function" <<<"$out" | cut -c1-160)"
  else
    echo "FAIL $target: exit $rc, wanted it to link: $want; the end of its output:" >&2
    tail -15 <<<"$out" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  fi
done
if ((failures)); then
  echo "check-floor-probes: $failures case(s) failed" >&2
  exit 1
fi
echo "check-floor-probes: every probe links as its floor allows"
