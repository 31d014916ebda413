#!/usr/bin/env bash
# Installs the Debian packages the build, tests, benchmarks and fuzzers need.
# Idempotent and quiet when everything is present. netpbm, ImageMagick,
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
  netpbm imagemagick sox libsox-fmt-base
  libpng-dev libgif-dev giflib-tools pngcheck python3-pil pngquant
  tmux
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps
  gstreamer1.0-plugins-good
  libtiff-tools libtiff-dev
  libjpeg-turbo-progs libjpeg62-turbo-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
