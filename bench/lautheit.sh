#!/bin/bash
# The loudness strip of a 90-minute recording (640x360, stereo AAC at 48 kHz
# as a camera writes it): the program's measurement (empty preview folder each
# time) against a bare ffmpeg decode of the same sound stream, in the same run.
# Target: strip/bare <= 1.2.
# The recording is made once and kept in the build tree (bench/lautheit/).
# Usage: bench/lautheit.sh [build folder] [runs]   (needs the target vorschau_messen)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/gemeinsam.sh
source bench/gemeinsam.sh
BUILD=${1:-build}
LAEUFE=${2:-5}
werkzeuge_noetig ffmpeg awk
MESSEN=$BUILD/tests/library/vorschau_messen
[ -x "$MESSEN" ] || cmake --build "$BUILD" --target vorschau_messen
ORDNER=$BUILD/bench/lautheit
mkdir -p "$ORDNER"

# A 10 s piece with a sound that changes (noise under a sine), joined 540 times without re-encoding.
STUECK=$ORDNER/stueck.mp4
if [ ! -s "$STUECK" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=10 \
    -f lavfi -i "anoisesrc=d=10:c=pink:a=0.2:r=48000,aformat=channel_layouts=stereo" \
    -c:v libx264 -preset ultrafast -crf 40 -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$STUECK.teil.mp4"
  mv "$STUECK.teil.mp4" "$STUECK"
fi
LANG=$ORDNER/neunzig_minuten.mp4
stuecke_verbinden "$LANG" "$STUECK" 540 "$ORDNER/liste.txt"

# One bare decode's wall time in ms.
bare_ms() {
  local start
  start=$(date +%s%N)
  ffmpeg -hide_banner -nostdin -v error -vn -i "$1" -map 0:a:0 -f null -
  echo $(( ($(date +%s%N) - start) / 1000000 ))
}

# Interleaved, and the fastest of each counts: on a shared machine a run only
# ever gets slower than its own cost.
BARE=()
STREIFEN=()
for _ in $(seq "$LAEUFE"); do
  BARE+=("$(bare_ms "$LANG")")
  STREIFEN+=("$("$MESSEN" "$LANG" 1 lautheit)")
done
kleinstes() { printf '%s\n' "$@" | sort -g | head -n1; }

echo "Aufnahme: $(du -h "$LANG" | cut -f1), 90 min, Kerne: $(nproc), Laeufe: $LAEUFE"
echo "ffmpeg-Decodierung des Tons (bare) ms: ${BARE[*]}"
echo "Lautheitsstreifen (Programm)    ms: ${STREIFEN[*]}"
awk -v s="$(kleinstes "${STREIFEN[@]}")" -v b="$(kleinstes "${BARE[@]}")" \
  'BEGIN{printf "schnellste: Streifen %.0f ms, bare %.0f ms, Verhaeltnis Streifen/bare: %.2f (Ziel <= 1.2)\n", s, b, s/b}'
