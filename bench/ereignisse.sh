#!/bin/bash
# Time of the audio events of a render against decoding alone, in the same run,
# for a long and a short recording.
#   - recordings: a 90-minute and a 10-minute one, 160x90 at 25 fps with a noisy
#     AAC sound, made once and kept under the build tree (<build>/bench-medien/);
#     a 5-minute piece is encoded once and copied together without re-encoding
#   - events: ereignisse_quelle over 20 sections of 10 s spread over the whole
#     recording, reading the sound with ffmpeg (bench/ereignisse_zeit.cpp)
#   - reference: the same spans read with the same ffmpeg command into /dev/null
# Prints events/reference (target <= 1.2: the analysis adds at most a fifth to
# decoding) and long/short event time (target <= 1.1: the cost grows with the
# sections, never with the recording), with nproc. Each time is the median of
# RUNDEN runs (default 3).
# Usage: bench/ereignisse.sh [build folder]   (needs the target ereignisse_zeit)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
werkzeuge_noetig ffmpeg python3
ZEIT=$BUILD/bench/ereignisse_zeit
[ -x "$ZEIT" ] || cmake --build "$BUILD" --target ereignisse_zeit
RUNDEN=${RUNDEN:-3}
MEDIEN=$BUILD/bench-medien
mkdir -p "$MEDIEN"
ARBEIT=$(mktemp -d -p "$BUILD" ereignisse-bench.XXXXXX)
trap 'rm -rf "$ARBEIT"' EXIT

STUECK_S=300
stueck() {
  local ziel=$MEDIEN/ton_stueck_v1.mp4
  [ -s "$ziel" ] && return
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=160x90:rate=25:duration=$STUECK_S" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:sample_rate=48000:duration=$STUECK_S" \
    -c:v libx264 -preset ultrafast -crf 40 -g 50 -pix_fmt yuv420p \
    -c:a aac -b:a 96k -ac 2 -movflags +faststart "$ziel.teil.mp4"
  mv "$ziel.teil.mp4" "$ziel"
}
# aufnahme NAME COPIES: the recording of COPIES pieces, made once.
aufnahme() {
  [ -s "$MEDIEN/ton_$1_v1.mp4" ] && return
  stueck
  stuecke_verbinden "$MEDIEN/ton_$1_v1.mp4" "$MEDIEN/ton_stueck_v1.mp4" "$2" "$ARBEIT/liste_$1.txt"
}
aufnahme lang 18 # 90 min
aufnahme kurz 2  # 10 min

messen() {
  "$ZEIT" "$(command -v ffmpeg)" "$(realpath "$MEDIEN/ton_$1_v1.mp4")" "$2" "$RUNDEN" >"$ARBEIT/$1.txt"
}
messen lang $((18 * STUECK_S))
messen kurz $((2 * STUECK_S))
wert() { awk -v k="$2" '$1 == k {print $2}' "$ARBEIT/$1.txt"; }

python3 - "$(nproc)" "$(wert lang ereignisse_s)" "$(wert lang referenz_s)" "$(wert kurz ereignisse_s)" \
  "$(wert kurz referenz_s)" <<'PY'
import sys
kerne, lang_e, lang_r, kurz_e, kurz_r = sys.argv[1], *map(float, sys.argv[2:])
print(f"Kerne: {kerne}")
print(f"90 min: Ereignisse {lang_e:.3f} s, nur Lesen {lang_r:.3f} s, Verhaeltnis {lang_e / lang_r:.3f} (Ziel <= 1.2)")
print(f"10 min: Ereignisse {kurz_e:.3f} s, nur Lesen {kurz_r:.3f} s, Verhaeltnis {kurz_e / kurz_r:.3f} (Ziel <= 1.2)")
print(f"90 min / 10 min Ereignisse: {lang_e / kurz_e:.3f} (Ziel <= 1.1)")
print(f"90 min / 10 min nur Lesen: {lang_r / kurz_r:.3f} (ffmpeg allein, zum Vergleich)")
PY
