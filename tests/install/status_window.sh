#!/usr/bin/env bash
# orx with ORX_STATUS=window on a display (run under a virtual X server):
# the window module is loaded from beside the library, opens its window,
# and the command finishes as with any other status display.
# Arguments: ORX SOURCE.
set -euo pipefail
orx=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$(ORX_STATUS=window LD_DEBUG=libs timeout 60 "$orx" decode "$source/examples/demo.gnt" \
  "$work/frames" /S1 /E3 2>&1) || { echo "$out" | grep -v "^ *[0-9]*:" >&2; exit 1; }
grep -q "calling init: .*orxutil-window.so" <<<"$out" || { echo "no window module loaded" >&2; exit 1; }
grep -q "calling init: .*libSDL2" <<<"$out" || { echo "SDL was not loaded" >&2; exit 1; }
if grep "ORX_STATUS=window, but" <<<"$out"; then exit 1; fi
[ -e "$work/frames/frame00003.ppm" ] || { echo "the frames were not written" >&2; exit 1; }
echo "status window: module loaded, frames written"
