#!/usr/bin/env bash
# Sets up, builds and runs every test, and replays the fuzz targets' inputs.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
# The core fuzz targets build with clang and run once over their seeds and saved findings.
scripts/fuzz.sh --replay
export QT_QPA_PLATFORM=offscreen
# setup.sh installed what every test needs: here a skipped test fails (cmake/gtest_run.sh).
export VELTO_NO_SKIP=1
ctest --test-dir "${VELTO_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
