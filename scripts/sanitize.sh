#!/usr/bin/env bash
# Builds the tests with clang under a sanitizer and runs them (not part of CI: a slow run).
#   scripts/sanitize.sh [address|thread] [ctest -R pattern] [build targets...]
# address: AddressSanitizer with UndefinedBehaviorSanitizer, every test (build-asan/).
# thread: ThreadSanitizer, the tests of the parts that run on threads (build-tsan/): the save
#   queue, the listing, thumbnails, import and the start listing. Qt's libraries are not built
#   with it, so it reports Qt's own hand-offs between its threads (posted events to the D-Bus
#   thread, the image scaling pool's buffers) as races, and QProcess's clone() stops its runtime
#   (an update test packing with tar): those reports have no project frame but the test's.
# VELTO_JOBS sets the build's jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-address}
source scripts/clang.sh
case "$mode" in
  address)
    dir=build-asan
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    default_tests=""
    default_targets=(all)
    ;;
  thread)
    dir=build-tsan
    flags="-fsanitize=thread"
    default_tests="store_tests|(Saves|Listing|FolderScan|Thumb|Import|IncomingQueue|Startup)"
    default_targets=(store_tests app_window_tests app_editor_tests app_shell_tests)
    ;;
  *) echo "usage: scripts/sanitize.sh [address|thread] [ctest -R pattern]" >&2; exit 2 ;;
esac
pattern=${2:-$default_tests}
targets=("${@:3}")
((${#targets[@]})) || targets=("${default_targets[@]}")
if [ ! -f "$dir/build.ninja" ]; then
  # The quick test build's settings with static libraries. Warnings that clang finds and g++
  # does not are shown without stopping the run (the fuzz build keeps them errors for the core).
  CC=$VELTO_CLANG CXX=$VELTO_CLANGXX cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTO_LIGHT_DEBUG_INFO=ON -DVELTO_QUICK_OPT=ON -DVELTO_LIB_UNITY=ON -DVELTO_PCH=ON \
    -DVELTO_BENCH=OFF -DVELTO_WERROR=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
fi
cmake --build "$dir" -j "${VELTO_JOBS:-$(nproc)}" --target "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
root=$PWD
# Reports name functions and lines only through a symbolizer the runtime finds by path.
symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer-16 || command -v llvm-symbolizer-14 || true)
sym=${symbolizer:+:external_symbolizer_path=$symbolizer}
# clang 19 over g++ 12's standard library: the temporary buffer of std::stable_sort is taken
# with operator new and given back through a path the sanitizer sees as free(), in the library's
# headers, at every stable sort; that pairing is not checked.
# A test program's own options, if any, come from scripts/sanitize/<program>.asan (one option a
# line, no comments). app_printing_tests runs Qt WebEngine, whose own code frees an object with
# the sized delete of another type (88 bytes allocated, 24 given back, all frames inside
# libQt6WebEngineCore from ~QWebEnginePage on), so new_delete_type_mismatch is off in that program
# only; its leak reports unwind slowly there, so that each reaches the library that made it.
# scripts/sanitize/leaks.supp holds what stays allocated at exit inside that library (its
# profile, threads and the device monitor it keeps for the process's life).
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:alloc_dealloc_mismatch=0:include_if_exists=$root/scripts/sanitize/%b.asan$sym}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/sanitize/leaks.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1$sym}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1$sym}
args=(--test-dir "$dir" --output-on-failure -j "$(nproc)")
[ -n "$pattern" ] && args+=(-R "$pattern")
ctest "${args[@]}"
