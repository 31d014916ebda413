#!/bin/sh
# PSNR (dB) and time (s) of 8-bit pictures against their true-colour
# sources: the media input's chosen palette (orx decode /Z1), the same
# refined (orx decode --bits 8 --refine), and refined choosing all 256
# entries (--system-colours free) beside ImageMagick (+dither -colors 256)
# and pngquant (--nofs --speed 4 256). By default orx keeps the 20 system
# colours at entries 0-9 and 246-255, so its palettes choose 236 entries
# where the peers choose 256; the "free" column compares like with like.
# Times are processor seconds (user + system, all threads), which a busy
# machine disturbs less than wall time; pngquant uses several threads.
# usage: scripts/palette_quality.sh path/to/orx
set -eu
ORX=${1:?usage: palette_quality.sh ORX}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

seconds() {  # runs the command, prints its processor time (user + system) in seconds
  /usr/bin/time -f '%U %S' -o times.txt "$@" > /dev/null 2>&1
  awk '{printf "%.3f", $1 + $2}' times.txt
}
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{printf "%.2f", $1}'; }

# The pictures: ImageMagick's built-ins scaled to 640x480, a photo-like
# plasma, and 512x512 holding every 6-bit colour once.
for name in rose logo wizard granite netscape; do
  convert "$name:" -resize '640x480!' -type TrueColor "$name.png"
done
convert -seed 7 -size 640x480 plasma:fractal -blur 0x1 -type TrueColor photo.png
python3 - <<'PY'
import sys
w = h = 512
out = bytearray(b"P6\n512 512\n255\n")
for i in range(w * h):
    r, g, b = i >> 12, (i >> 6) & 63, i & 63
    out += bytes((r * 4 + r // 16, g * 4 + g // 16, b * 4 + b // 16))
open("allcolours.ppm", "wb").write(out)
PY
convert allcolours.ppm -type TrueColor allcolours.png

printf '%-11s %9s %7s %9s %7s %9s %7s %9s %7s %9s %7s\n' picture orx_dB orx_s refine_dB refine_s \
  free_dB free_s magick_dB magick_s pngq_dB pngq_s
for name in rose logo wizard granite netscape photo allcolours; do
  convert "$name.png" -type TrueColor "BMP3:$name.bmp"
  t_orx=$(seconds "$ORX" decode "$name.bmp" "out_$name" /Z1)
  t_ref=$(seconds "$ORX" decode "$name.bmp" "ref_$name" --bits 8 --refine)
  t_free=$(seconds "$ORX" decode "$name.bmp" "free_$name" --bits 8 --refine --system-colours free)
  t_im=$(seconds convert "$name.png" +dither -colors 256 "im_$name.png")
  t_pq=$(seconds pngquant --nofs --speed 4 --force --output "pq_$name.png" 256 "$name.png")
  printf '%-11s %9s %7s %9s %7s %9s %7s %9s %7s %9s %7s\n' "$name" \
    "$(psnr "$name.png" "out_$name/frame00001.ppm")" "$t_orx" \
    "$(psnr "$name.png" "ref_$name/frame00001.ppm")" "$t_ref" \
    "$(psnr "$name.png" "free_$name/frame00001.ppm")" "$t_free" \
    "$(psnr "$name.png" "im_$name.png")" "$t_im" \
    "$(psnr "$name.png" "pq_$name.png")" "$t_pq"
done
