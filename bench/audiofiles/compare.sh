#!/usr/bin/env bash
# Decode throughput of the deck streams against the reference command-line decoders on the same
# files, in one run. Prints each time and the ratio ours / reference (the goal is at most 1.2).
# Ours is timed inside the benchmark program; the references run as whole processes, so each one's
# start-up and file opening (its time on a 0.1-second file of the same format) is taken off, and
# both sides count decoding alone.
# Usage: bench/audiofiles/compare.sh [build folder, default build/release] [seconds of audio, default 120]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-120}
bench=$build/bench/audiofiles/bench_DecodeBench
if [ ! -x "$bench" ]; then
  echo "build the benchmarks first: cmake --preset release && cmake --build --preset release" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sox -n -r 44100 -c 2 -b 16 "$dir/bench.wav" synth "$seconds" sine 300-3000 pinknoise vol 0.5
lame --quiet -b 192 "$dir/bench.wav" "$dir/bench.mp3"
oggenc -Q "$dir/bench.wav" -o "$dir/bench.ogg"
flac -s -f "$dir/bench.wav" -o "$dir/bench.flac"
sox "$dir/bench.wav" "$dir/bench.aiff"
sox -n -r 44100 -c 2 -b 16 "$dir/short.wav" synth 0.1 sine 300-3000 pinknoise vol 0.5
lame --quiet -b 192 "$dir/short.wav" "$dir/short.mp3"
oggenc -Q "$dir/short.wav" -o "$dir/short.ogg"
flac -s -f "$dir/short.wav" -o "$dir/short.flac"
sox "$dir/short.wav" "$dir/short.aiff"

# Best of three wall-clock runs, in seconds.
best() {
  local t best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}

ours() { # benchmark name -> seconds per file
  DISQORA_BENCH_AUDIO=$dir "$bench" --benchmark_filter="^$1\$" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_mean"?,/ { v = $3; u = $5 } END { gsub(/"/, "", u); f = (u == "ms") ? 1e-3 : (u == "us") ? 1e-6 : (u == "ns") ? 1e-9 : 1; print v * f }'
}

printf '%-6s %10s %10s %10s %7s  %s\n' format ours_s ref_s ref_start_s ratio reference
for row in "MP3:BM_DecodeMP3:mpg123 -t -q FILE.mp3" \
           "Ogg:BM_DecodeOgg:oggdec -Q -o /dev/null FILE.ogg" \
           "WAV:BM_DecodeWAV:ffmpeg -v error -i FILE.wav -f null -" \
           "FLAC:BM_DecodeFLAC:flac -s -t FILE.flac" \
           "AIFF:BM_DecodeAIFF:ffmpeg -v error -i FILE.aiff -f null -"; do
  IFS=: read -r name bm cmd <<<"$row"
  o=$(ours "$bm")
  # shellcheck disable=SC2086
  whole=$(best ${cmd//FILE/$dir/bench})
  # shellcheck disable=SC2086
  start=$(best ${cmd//FILE/$dir/short})
  r=$(echo "$whole - $start" | bc -l)
  printf '%-6s %10.4f %10.4f %10.4f %7.2f  %s\n' "$name" "$o" "$r" "$start" "$(echo "$o / $r" | bc -l)" "$cmd"
done
