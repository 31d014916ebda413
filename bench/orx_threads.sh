#!/usr/bin/env bash
# orx convert of 2,000-frame 320 x 240 AVIs (raw and Motion JPEG, made by
# GStreamer's test source) into each movie kind, with --threads 1 and
# --threads 2 in turn (1, 2, 1, 2, ...), the best time of each kept.
# Prints one row per case: frames/s with one thread, with two, and the gain.
#
#   bench/orx_threads.sh [build/bin/orx] [runs]   (FRAMES=500 for shorter clips)
set -euo pipefail

orx=${1:-build/bin/orx}
runs=${2:-5}
frames=${FRAMES:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GLINT_PLATFORM=headless ORX_STATUS=headless
command -v gst-launch-1.0 >/dev/null || { echo "needs gst-launch-1.0" >&2; exit 1; }

caps="video/x-raw,width=320,height=240,framerate=25/1"
gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=ball ! "$caps" ! jpegenc ! \
  avimux ! filesink location="$work/mjpeg.avi"
gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=ball ! "$caps,format=BGR" ! \
  avimux ! filesink location="$work/raw.avi"

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-20s %10s %10s %7s\n" case "1 thread" "2 threads" gain
for input in raw mjpeg; do
  for output in gnt avi flc; do
    best1=1000000 best2=1000000
    for ((i = 0; i < runs; i++)); do
      a=$(seconds "$orx" convert "$work/$input.avi" "$work/out.$output" -y --threads 1)
      b=$(seconds "$orx" convert "$work/$input.avi" "$work/out.$output" -y --threads 2)
      best1=$(awk -v x="$a" -v y="$best1" 'BEGIN { print (x < y ? x : y) }')
      best2=$(awk -v x="$b" -v y="$best2" 'BEGIN { print (x < y ? x : y) }')
    done
    awk -v n="$frames" -v a="$best1" -v b="$best2" -v c="$input -> .$output" \
      'BEGIN { printf "%-20s %10.0f %10.0f %6.2fx\n", c, n / a, n / b, a / b }'
  done
done
