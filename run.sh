#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
exe="${VELTO_BUILD_DIR:-build}/app/velto-md"
if [ ! -x "$exe" ]; then
  echo "velto-md: the program is not built yet (only its libraries are)." >&2
  exit 1
fi
exec "$exe" "$@"
