#!/usr/bin/env bash
# Installs what the build needs (Debian 12), then configures and builds into build/
# (VELTO_BUILD_DIR) with VELTO_JOBS jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config ccache mold
  # the layer check of app/
  python3
  # core
  libicu-dev nlohmann-json3-dev uuid-dev libgumbo-dev libre2-dev
  # tests and benchmarks (pugixml, cmark and md4c are compared against in bench/; zlib writes
  # the large test pictures)
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libcmark-dev libmd4c-dev zlib1g-dev
  # gui layer
  qt6-base-dev qt6-svg-dev libharfbuzz-dev libfreetype-dev libfontconfig-dev libgl-dev
  # pictures: TIFF and WebP besides the formats Qt reads itself; libpng reads the printable
  # page's large PNG pictures of any depth scaled, row by row
  qt6-image-formats-plugins libpng-dev
  # printing and PDF output: the off-screen web engine, the print system's client library;
  # pdftotext and pdftoppm check its files
  qt6-webengine-dev libcups2-dev poppler-utils
  # the toolkit's own translations, so its file and print dialogs follow the interface language
  qt6-translations-l10n
  # formulas: the KaTeX engine, run in QJSEngine
  libjs-katex qt6-declarative-dev
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fonts-liberation2 fonts-dejavu-core fonts-katex
  # attachments: audio playback (Qt Multimedia over GStreamer) and PDF thumbnails
  qt6-multimedia-dev gstreamer1.0-plugins-good gstreamer1.0-libav poppler-utils
  # attachment thumbnails: a video's frame, and office documents through the freedesktop
  # thumbnailer that reads the picture they carry
  ffmpegthumbnailer libgsf-bin
  # opening an attachment in the desktop's viewer
  xdg-utils
  # looking at the gallery in a real window: virtual display, typed keys, screenshots
  xvfb xdotool imagemagick
  # the window watchers of scripts/key-latency.sh (sends keys: XTest) and scripts/start-memory.sh:
  # pixels seen to change (XDamage, XShm)
  libxtst-dev libxdamage-dev libxext-dev
  # the system-wide quick-note hotkey: Xlib and XKB
  libx11-dev
  # keys other programs send to one window: the X11 event layout
  libxcb1-dev
  # a private session bus for the tests of the file manager request and reminder notifications
  dbus
  # checking the desktop entry
  desktop-file-utils
  # the updater: signature checks of update packages, and signing them in scripts/package.sh
  libsodium-dev minisign
  # the fuzz targets, built and replayed by ./test.sh (scripts/fuzz.sh): clang with libFuzzer and
  # the sanitizers' runtimes; scripts/sanitize.sh uses it too
  clang-19 libclang-rt-19-dev
  # tests that need something of the machine, so that every one of them runs (./test.sh fails on
  # a skip): the audio test's own sound server with a null sink (GStreamer's sink for it comes
  # with gstreamer1.0-plugins-good), the time-zone data of the local-offset test
  pulseaudio tzdata
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Test data, fetched and not committed: the CommonMark examples that the
# Markdown readers must read without failing (the test skips without them).
suite_dir=core/tests/data/markdown/commonmark-spec
if [ ! -f "$suite_dir/spec.txt" ] && command -v npm >/dev/null; then
  mkdir -p "$suite_dir"
  (cd "$suite_dir" && npm pack --silent commonmark-spec@0.31.2 >/dev/null 2>&1 &&
    tar xzf commonmark-spec-0.31.2.tgz --strip-components=1 package/spec.txt package/README.md &&
    rm -f commonmark-spec-0.31.2.tgz) || echo "setup: commonmark-spec not fetched; its test will be skipped"
fi

BUILD_DIR=${VELTO_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  source scripts/clang.sh
  # The test build trades optimisation and per-file rebuilds for compile time: clang (its
  # unoptimised compiles take half of g++'s), libraries at -O1 and test programs at -O0, line
  # tables only, the libraries merged into unity batches and the common headers precompiled
  # (benchmarks and the shipped program want a build configured by hand, with g++). Its
  # libraries are shared, so an edit in one relinks that library and no program. The standard
  # library checks its bounds, so a test that indexes past an end stops there.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_LIGHT_DEBUG_INFO=ON \
    -DCMAKE_C_COMPILER="$VELTO_CLANG" -DCMAKE_CXX_COMPILER="$VELTO_CLANGXX" -DVELTO_QUICK_TESTS=ON \
    -DVELTO_QUICK_OPT=ON -DVELTO_LIB_UNITY=ON -DVELTO_SHARED_LIBS=ON -DVELTO_PCH=ON \
    -DVELTO_CHECKED_STD=ON >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${VELTO_JOBS:-$(nproc)}"
