#!/usr/bin/env bash
# Runs one ctest test of GoogleTest suites (cmake/gtest_suites.cmake): `gtest_run.sh program args...`.
# GoogleTest ends with status 0 when a case skipped, so ctest would count the chunk as passed and
# the skip would go unseen. A chunk that passed with a skip ends with 77 here, which ctest reports
# as skipped (SKIP_RETURN_CODE); with VELTO_NO_SKIP set (./test.sh, CI) it fails instead, since
# there every test must run. A skip that does not say what the machine lacks always fails.
set -uo pipefail
# The program goes with this script should ctest kill it at its time limit.
out=$(setpriv --pdeathsig KILL -- "$@" 2>&1)
rc=$?
printf '%s\n' "$out"
if ((rc > 128)); then
  echo "gtest_run: ${1##*/} was ended by signal $((rc - 128))"
fi
((rc == 0)) || exit "$rc"
grep -q '^\[  SKIPPED \] ' <<<"$out" || exit 0
# GoogleTest prints "file:line: Skipped", then the reason given, then an empty line.
if awk '/: Skipped$/ { if ((getline reason) <= 0 || reason ~ /^[[:space:]]*$/) bare = 1 } END { exit !bare }' <<<"$out"; then
  echo "gtest_run: a test skipped without saying what this machine lacks (see \"Skipped\" above)"
  exit 1
fi
if [ -n "${VELTO_NO_SKIP:-}" ]; then
  echo "gtest_run: a test skipped where every test must run (VELTO_NO_SKIP): install what it names (scripts/setup.sh)"
  exit 1
fi
exit 77
