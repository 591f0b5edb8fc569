#!/usr/bin/env bash
# Starts the real program under a virtual display, drives it with xdotool and writes a PNG of
# each screen into the given folder, so every screen can be looked at again after a change.
#   scripts/screens.sh <out folder> [shot ...]
# Shots are the files scripts/screens/shots/NN-name.sh, run in name order (or only the named
# ones). Each runs in a fresh sandbox (own HOME, temporary folder and library) with the helpers
# of scripts/screens/lib.sh; add a file there to add a shot. Several people can run this at
# once: each run picks a free display and its own single-instance socket.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"

if [ $# -lt 1 ]; then
  echo "usage: scripts/screens.sh <out folder> [shot ...]" >&2
  exit 2
fi

# -noreset: the server would otherwise start over when a shot's last program ends, and the next
# program could meet it between the two.
if [ -z "${VELTO_SCREENS_DISPLAY_READY:-}" ]; then
  exec env VELTO_SCREENS_DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$@"
fi

mkdir -p "$1"
export SCREENS_OUT="$(cd "$1" && pwd)"
shift
export VELTO_EXE="${VELTO_EXE:-$repo/${VELTO_BUILD_DIR:-build}/app/velto-md}"
if [ ! -x "$VELTO_EXE" ]; then
  echo "screens: $VELTO_EXE is not built" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O1 -o "$work/close-window" "$here/screens/close-window.c" -lX11
export CLOSE_WINDOW="$work/close-window"

shots=()
if [ $# -gt 0 ]; then
  for name in "$@"; do
    f=$(ls "$here"/screens/shots/*-"$name".sh 2>/dev/null | head -n 1)
    [ -n "$f" ] || { echo "screens: no shot named $name" >&2; exit 2; }
    shots+=("$f")
  done
else
  shots=("$here"/screens/shots/*.sh)
fi

failed=0
for shot in "${shots[@]}"; do
  name="$(basename "$shot" .sh)"
  name="${name#*-}"
  echo "screens: $name"
  if ! bash -c 'set -euo pipefail; source "$1"; sandbox "$2"; trap app_stop_all EXIT; source "$3"' \
      _ "$here/screens/lib.sh" "$work/$name" "$shot"; then
    echo "screens: $name FAILED" >&2
    failed=1
  fi
done
exit $failed
