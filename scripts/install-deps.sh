#!/usr/bin/env bash
# Installs the Debian packages the build, tests, benchmarks and fuzzers need.
# Idempotent and quiet when everything is present. espeak-ng and numpy serve
# bench/sound_quality.py only. netpbm, ImageMagick,
# giflib's tools, pngcheck, Pillow, pngquant, libtiff's and libjpeg-turbo's
# tools and GStreamer's base and good plugins (never its libav plugin) are
# test oracles only (the tests compare our codecs with them); libpng, giflib,
# libtiff and libjpeg-turbo are linked into the benchmarks only, as peers,
# never into the library.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev zlib1g-dev
  xvfb xauth
  dpkg-dev file man-db
  netpbm imagemagick sox libsox-fmt-base espeak-ng python3-numpy
  libpng-dev libgif-dev giflib-tools pngcheck python3-pil pngquant
  tmux
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps
  gstreamer1.0-plugins-good
  libtiff-tools libtiff-dev
  libjpeg-turbo-progs libjpeg62-turbo-dev
  emscripten chromium
)
# The page's build and its browser test (make web, tests/web): emscripten
# and Chromium above, Node with npm (a Node already installed will do; it
# brings npm), and puppeteer-core from the npm registry (tests/web/package.json).
command -v npm >/dev/null 2>&1 || packages+=(npm)
web_test_modules() {
  local dir
  dir="$(dirname "$0")/../tests/web"
  [ -d "$dir/node_modules/puppeteer-core" ] && return 0
  command -v npm >/dev/null 2>&1 || return 0
  (cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  web_test_modules
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
web_test_modules
