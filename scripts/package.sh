#!/usr/bin/env bash
# Makes an update release from the built program: installs it into a fresh install folder
# (with the marker "velto-md.install" that lets a copy update itself), packs that folder as
# velto-md-<version>-linux-x86_64.tar.gz, signs it with minisign (trusted comment
# "velto-md <version> linux-x86_64", which the program checks) and writes the manifest
# update-linux-x86_64.json that names it under <base url>.
#   scripts/package.sh <version> <minisign secret key> <base url> [out folder]
# The key must be the one whose public half the program was built with (VELTO_UPDATE_PUBLIC_KEY).
# <version> must be the built program's own (the project version in CMakeLists.txt): a package
# whose program is another version would be refused by the copies it is offered to. The build
# is VELTO_BUILD_DIR (default build/, relative to the checkout or absolute).
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: scripts/package.sh <version> <minisign secret key> <base url> [out folder]" >&2
  exit 2
fi
version=$1 key=$2 base=${3%/} out=${4:-dist}
case "$version" in
  *[!0-9.]* | .* | *. | *..* | "") echo "package: version must be dot-separated numbers" >&2; exit 2 ;;
esac
case "$base" in
  https://*) ;;
  *) echo "package: the base url must be https" >&2; exit 2 ;;
esac
repo="$(cd "$(dirname "$0")/.." && pwd)"
case "${VELTO_BUILD_DIR:-build}" in
  /*) build=$VELTO_BUILD_DIR ;;
  *) build="$repo/${VELTO_BUILD_DIR:-build}" ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "package: no build in $build (set VELTO_BUILD_DIR)" >&2
  exit 2
fi
name="velto-md-$version-linux-x86_64.tar.gz"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

cmake --install "$build" --prefix "$stage/velto-md" >/dev/null
built=$("$stage/velto-md/bin/velto-md" --version 2>/dev/null | sed -n '1s/^velto-md //p') || built=
if [ "$built" != "$version" ]; then
  echo "package: the build in $build is version ${built:-unknown}, not $version" >&2
  exit 2
fi
: >"$stage/velto-md/velto-md.install"
tar -czf "$out/$name" -C "$stage/velto-md" --owner=0 --group=0 --numeric-owner .
minisign -S -s "$key" -m "$out/$name" -x "$out/$name.minisig" -t "velto-md $version linux-x86_64"
size=$(stat -c %s "$out/$name")
signature=$(awk 'BEGIN { ORS = "" } { gsub(/\\/, "\\\\"); gsub(/"/, "\\\""); print $0 "\\n" }' "$out/$name.minisig")
printf '{\n  "version": "%s",\n  "url": "%s/%s",\n  "size": %s,\n  "signature": "%s"\n}\n' \
  "$version" "$base" "$name" "$size" "$signature" >"$out/update-linux-x86_64.json"
echo "package: $out/$name ($size bytes), $out/update-linux-x86_64.json"
