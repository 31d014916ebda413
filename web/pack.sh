#!/usr/bin/env bash
# Packs a presentation folder for the page: DIR becomes OUT/NAME.data (the
# files) and OUT/NAME.js (the loader the page runs before the player), and
# appears to the player as the folder /NAME. The page plays it with
# ?pack=NAME&script=SCRIPT.gs.
#   web/pack.sh DIR [OUT] [NAME]   (OUT: build-web/page; NAME: DIR's own name)
set -euo pipefail
dir=${1:?usage: web/pack.sh DIR [OUT] [NAME]}
out=${2:-build-web/page}
name=${3:-$(basename "$(cd "$dir" && pwd)")}
[ -d "$dir" ] || { echo "pack: $dir is not a folder" >&2; exit 1; }
# The page loads NAME.js by this name, so it takes only such names.
case "$name" in
  *[!A-Za-z0-9._-]*|.*|'')
    echo "pack: the name '$name' must be letters, digits, '.', '_' or '-', not starting with '.'" >&2
    exit 1 ;;
esac
packager=$(dirname "$(readlink -f "$(command -v emcc)")")/tools/file_packager.py
[ -f "$packager" ] || packager=/usr/share/emscripten/tools/file_packager.py
mkdir -p "$out"
# Debian's emscripten finds its node modules in /usr/share/nodejs.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
python3 "$packager" "$out/$name.data" --preload "$dir@/$name" --js-output="$out/$name.js" \
  --exclude '*.py' --exclude '.*' >/dev/null 2>&1
echo "pack: $dir -> $out/$name.data ($(stat -c %s "$out/$name.data") bytes), $out/$name.js"
