#!/usr/bin/env bash
# Runs scripts/check-file-access.sh on a small tree of its own, once for each kind of line it must
# refuse or let pass, and fails when an answer differs from the expected one.
#   scripts/check-file-access-test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/check-file-access-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

make_tree() {
  rm -rf "$work/t"
  mkdir -p "$work/t/scripts" "$work/t/core/src/store" "$work/t/app/src/kit" "$work/t/app/tests"
  cp "$here/check-file-access.sh" "$work/t/scripts/"
  : >"$work/t/scripts/file-access-allowed.txt"
  echo '#pragma once' >"$work/t/app/src/kit/kit.cpp"
  echo '#pragma once' >"$work/t/core/src/store/confined.cpp"
}

# case NAME EXPECTED-EXIT EXPECTED-TEXT FILE LINE [ALLOWLIST-LINE]: appends LINE to FILE (under
# the tree), runs the check, and compares its exit status and its report.
failures=0
case_() {
  local name=$1 want_rc=$2 want_text=$3 file=$4 line=$5 allow=${6:-} rc=0 out
  make_tree
  mkdir -p "$(dirname "$work/t/$file")"
  echo "$line" >>"$work/t/$file"
  [ -n "$allow" ] && echo "$allow" >>"$work/t/scripts/file-access-allowed.txt"
  out=$(cd "$work/t" && scripts/check-file-access.sh 2>&1) || rc=$?
  if [ "$rc" != "$want_rc" ] || [[ $out != *"$want_text"* ]]; then
    echo "FAIL $name: exit $rc, wanted $want_rc with \"$want_text\"; got:" >&2
    echo "$out" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

other="reaches a file another way than store::Confined"
case_ "the layer's own calls pass" 0 "0 problems" \
  app/src/kit/kit.cpp 'auto dir = store::Confined::open(root); auto s = Store::open(); Folder::open(root, "docs", false);'
case_ "a member named like a call passes" 0 "0 problems" \
  app/src/kit/kit.cpp 'colour = Tokens::link(); s.rename(id, title);'
case_ "a comment passes" 0 "0 problems" \
  app/src/kit/kit.cpp '// fs::create_directories(root) is what this used to do'
case_ "the layer itself passes" 0 "0 problems" \
  core/src/store/confined.cpp 'const int fd = ::open(opened.c_str(), O_RDONLY);'
case_ "a filesystem call fails, naming the line" 1 "app/src/kit/kit.cpp:2 $other: fs::create_directories(root, ec);" \
  app/src/kit/kit.cpp 'fs::create_directories(root, ec);'
case_ "a spelled-out filesystem rename fails" 1 "$other" \
  core/src/store/x.cpp 'std::filesystem::rename(a, b, ec);'
case_ "a file stream fails" 1 "$other" \
  app/src/kit/kit.cpp 'std::ofstream out(path, std::ios::binary);'
case_ "fopen fails" 1 "$other" \
  app/src/kit/kit.cpp 'FILE* f = fopen(path.c_str(), "rb");'
case_ "the open system call fails" 1 "$other" \
  app/src/kit/kit.cpp 'int fd = ::open(path.c_str(), O_RDONLY);'
case_ "an unlink fails" 1 "$other" \
  core/src/store/x.cpp 'if (::unlink(file.c_str()) != 0) return;'
case_ "a QFile on a path fails" 1 "$other" \
  app/src/kit/kit.cpp 'QFile file(QString::fromStdString(path));'
case_ "a QDir made path fails" 1 "$other" \
  app/src/kit/kit.cpp 'QDir().mkpath(folder);'
case_ "tests are not checked" 0 "0 problems" \
  app/tests/kit_test.cpp 'fs::create_directories(root, ec);'
case_ "an allowed line passes" 0 "0 problems" \
  app/src/kit/kit.cpp 'fs::create_directories(log_folder, ec);' \
  'app/src/kit/kit.cpp: fs::create_directories(log_folder, ec);  ## the log folder, outside any library'
case_ "an allowance is for its own file only" 1 "$other" \
  app/src/kit/other.cpp 'fs::create_directories(log_folder, ec);' \
  'app/src/kit/kit.cpp: fs::create_directories(log_folder, ec);  ## the log folder, outside any library'
case_ "an allowance without a reason fails" 1 "gives no reason" \
  app/src/kit/kit.cpp 'fs::create_directories(log_folder, ec);' \
  'app/src/kit/kit.cpp: fs::create_directories(log_folder, ec);  ## '
case_ "a stale allowance fails" 1 "allows a line that is gone" \
  app/src/kit/kit.cpp '// nothing here' \
  'app/src/kit/kit.cpp: fs::remove(old, ec);  ## an old file'

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
