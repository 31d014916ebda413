#!/usr/bin/env bash
# Whole processes side by side: `orx decode` of a still into a PPM against
# the plain tool for the same format writing a PPM (djpeg, bmptopnm,
# pngtopam, giftopnm; tiffcp for TIFF), start-up included. The two
# commands run in turn (orx, peer, orx, peer, ...) and the best time of each
# is kept, so a machine whose speed drifts does not favour either side.
#
#   bench/whole_process.sh [build/bin/orx] [runs]   (SIZES="1024x768" for fewer sizes)
#
# Needs ImageMagick's `convert` (or `magick`) to make the inputs, and the
# peers from libjpeg-turbo's tools, netpbm and libtiff's tools. Prints one
# table row per case: orx seconds, peer seconds, and orx / peer.
set -euo pipefail

orx=${1:-build/bin/orx}
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GLINT_PLATFORM=headless ORX_STATUS=headless

im=$(command -v magick || command -v convert || true)
[ -n "$im" ] || { echo "needs ImageMagick (convert or magick)" >&2; exit 1; }
for tool in djpeg bmptopnm pngtopam giftopnm tiffcp; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

# A picture with some detail (a gradient, a swirl and a little noise), so the
# coders have work to do.
make_source() {  # WIDTH HEIGHT OUT.ppm
  "$im" -size "$1x$2" gradient:'#203080-#f0c040' -swirl 200 -seed 1 \
    -attenuate 0.2 +noise Gaussian -depth 8 "$3"
}

# Seconds of one run of a shell command.
seconds() {
  local start end
  start=$(date +%s.%N)
  sh -c "$1" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

# Best of alternating runs: prints "orx peer ratio".
race() {  # ORX_COMMAND PEER_COMMAND
  local best_a=1000000 best_b=1000000 a b
  sh -c "$1" >/dev/null 2>&1 || { echo "orx failed: $1" >&2; return 1; }
  sh -c "$2" >/dev/null 2>&1 || { echo "peer failed: $2" >&2; return 1; }
  for ((i = 0; i < runs; ++i)); do
    a=$(seconds "$1")
    b=$(seconds "$2")
    best_a=$(awk -v x="$a" -v y="$best_a" 'BEGIN { print (x < y ? x : y) }')
    best_b=$(awk -v x="$b" -v y="$best_b" 'BEGIN { print (x < y ? x : y) }')
  done
  awk -v a="$best_a" -v b="$best_b" 'BEGIN { printf "%8.4f  %8.4f  %6.2fx\n", a, b, a / b }'
}

printf '%-28s %-10s %9s %9s %7s\n' case peer 'orx s' 'peer s' ratio
for size in ${SIZES:-1024x768 4000x3000}; do
  w=${size%x*}
  h=${size#*x}
  make_source "$w" "$h" "$work/src.ppm"
  "$im" "$work/src.ppm" -quality 90 "$work/base.jpg"
  "$im" "$work/src.ppm" -quality 90 -interlace JPEG "$work/prog.jpg"
  "$im" "$work/src.ppm" -type TrueColor BMP3:"$work/pic.bmp"
  "$im" "$work/src.ppm" -compress LZW "$work/pic.tif"
  "$im" "$work/src.ppm" -compress Zip "$work/zip.tif"
  "$im" "$work/src.ppm" "$work/pic.png"
  "$im" "$work/src.ppm" -colors 256 "$work/pic.gif"
  o="$orx decode"
  d="$work/out"
  while read -r label file peer; do
    printf '%-28s %-10s ' "$label $size" "${peer%% *}"
    if [ "$peer" = tiffcp ]; then
      # No PPM writer in libtiff's tools: the peer decodes into an
      # uncompressed TIFF, about the same bytes written.
      peer_command="tiffcp -c none $work/$file $work/peer.tif"
    else
      peer_command="$peer $work/$file > $work/peer.ppm"
    fi
    race "$o $work/$file $d --force" "$peer_command" || echo "(failed)"
  done <<EOF
JPEG-baseline base.jpg djpeg
JPEG-baseline(no-SIMD) base.jpg JSIMD_FORCENONE=1 djpeg
JPEG-progressive prog.jpg djpeg
JPEG-progressive(no-SIMD) prog.jpg JSIMD_FORCENONE=1 djpeg
TIFF-Deflate zip.tif tiffcp
BMP-24 pic.bmp bmptopnm
TIFF-LZW pic.tif tiffcp
PNG pic.png pngtopam
GIF pic.gif giftopnm
EOF
done
