#!/usr/bin/env bash
# Peak memory against movie length for every output: `orx convert` of a
# 320 x 240 Motion JPEG AVI with 44.1 kHz stereo sound (GStreamer's moving
# ball and a sine tone) into .gnt, .avi, .flc, an animated .gif and a PNG
# series, and `orx decode` into a folder, each from a short and a 4 times
# longer movie, with and without sound. Peak memory is the process's
# largest resident set (`/usr/bin/time -v`). The goal: the long run's peak
# at most 1.25 times the short run's.
#
#   bench/memory_flat.sh [build/bin/orx] [short frames]   (default 500; long = 4 x short)
#
# Needs gst-launch-1.0 with the base and good plugins (videotestsrc,
# audiotestsrc, jpegenc, avimux) and GNU time. Prints one row per case:
# kind, sound, frames, peak in MB, seconds; and a ratio row per pair.
set -euo pipefail

orx=$(realpath "${1:-build/bin/orx}")
short=${2:-500}
long=$((4 * short))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GLINT_PLATFORM=headless ORX_STATUS=headless

command -v gst-launch-1.0 >/dev/null || { echo "needs gst-launch-1.0" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time)" >&2; exit 1; }

make_movie() {  # FRAMES SOUND(0/1) OUT.avi
  local buffers=$(($1 * 44100 / 25 / 1024 + 1))
  if [ "$2" = 1 ]; then
    gst-launch-1.0 -q videotestsrc pattern=ball num-buffers="$1" \
      ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! queue ! avimux name=m \
      ! filesink location="$3" audiotestsrc wave=sine num-buffers="$buffers" samplesperbuffer=1024 \
      ! audio/x-raw,rate=44100,channels=2,format=S16LE ! queue ! m.
  else
    gst-launch-1.0 -q videotestsrc pattern=ball num-buffers="$1" \
      ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! avimux \
      ! filesink location="$3"
  fi
}

# Peak resident set in kB and seconds of one command: "kB seconds".
peak() {
  /usr/bin/time -f '%M %e' -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
    { echo "failed: $*" >&2; cat "$work/err" >&2; return 1; }
  cat "$work/time"
}

# One case: "kind" and the orx words after the input; OUT is replaced.
run_case() {  # KIND SOUND FRAMES INPUT
  local kind=$1 input=$4 out="$work/out"
  rm -rf "$out" && mkdir -p "$out"
  case $kind in
    gnt | avi | flc) peak "$orx" convert "$input" "$out/o.$kind" --force ;;
    gif) peak "$orx" convert "$input" "$out/o.gif" --animate --force ;;
    png-series) peak "$orx" convert "$input" "$out/f.png" --force ;;
    decode) peak "$orx" decode "$input" "$out/frames" --force ;;
  esac
}

printf '%-11s %-6s %7s %9s %8s\n' kind sound frames 'peak MB' seconds
for sound in 1 0; do
  make_movie "$short" "$sound" "$work/short.avi"
  make_movie "$long" "$sound" "$work/long.avi"
  label=$([ "$sound" = 1 ] && echo yes || echo no)
  for kind in gnt avi flc gif png-series decode; do
    read -r kb_a s_a < <(run_case "$kind" "$sound" "$short" "$work/short.avi")
    read -r kb_b s_b < <(run_case "$kind" "$sound" "$long" "$work/long.avi")
    printf '%-11s %-6s %7d %9.1f %8.2f\n' "$kind" "$label" "$short" "$(echo "$kb_a / 1024" | bc -l)" "$s_a"
    printf '%-11s %-6s %7d %9.1f %8.2f\n' "$kind" "$label" "$long" "$(echo "$kb_b / 1024" | bc -l)" "$s_b"
    printf '%-11s %-6s %7s %8.2fx\n' "$kind" "$label" ratio "$(echo "$kb_b / $kb_a" | bc -l)"
  done
done
