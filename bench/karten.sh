#!/bin/bash
# What a photo card costs against a scene section of the same length and
# output size, in the same run: the program's photo-card command from a 12-MP
# photo (4000 x 3000 JPEG) and its section command from a 1080p recording at
# 25 fps with sound, each writing 100 frames at 1920 x 1080 (both made once
# and kept under the build tree, <build>/bench-medien/). As a second reference
# the photo card that decodes and scales the photo for every frame.
# Prints photo card ÷ scene section per frame (target <= 1.5) and the looped
# card ÷ the per-frame decoding card, with nproc. Each time is the median of
# RUNDEN runs (default 3).
# Usage: bench/karten.sh [build folder]   (needs the target karten_zeit)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
werkzeuge_noetig ffmpeg
ZEIT=$BUILD/bench/karten_zeit
[ -x "$ZEIT" ] || cmake --build "$BUILD" --target karten_zeit
RUNDEN=${RUNDEN:-3}
MEDIEN=$BUILD/bench-medien
mkdir -p "$MEDIEN"
FOTO=$MEDIEN/foto_12mp.jpg
AUFNAHME=$MEDIEN/karten_1080p25.mp4
[ -f "$FOTO" ] || ffmpeg -v error -y -f lavfi -i "testsrc2=s=4000x3000" -frames:v 1 -q:v 2 -update 1 "$FOTO"
[ -f "$AUFNAHME" ] || ffmpeg -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=8" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8" -c:v libx264 -preset veryfast -g 25 \
  -c:a aac -shortest "$AUFNAHME"
ARBEIT=$(mktemp -d "$BUILD/karten-bench.XXXXXX")
trap 'rm -rf "$ARBEIT"' EXIT

ZEITEN=$("$ZEIT" "$(command -v ffmpeg)" "$FOTO" "$AUFNAHME" 1920 1080 "$ARBEIT" "$RUNDEN")
wert() { awk -v name="$1" '$1 == name { print $2 }' <<<"$ZEITEN"; }
awk -v f="$(wert foto_s)" -v a="$(wert abschnitt_s)" -v j="$(wert foto_jedes_bild_s)" -v kerne="$(nproc)" 'BEGIN {
  printf "Kerne: %d\n", kerne
  printf "Fotokarte %.3f s, Szenenabschnitt %.3f s, Fotokarte je Bild dekodiert %.3f s (je 100 Bilder 1920x1080)\n", f, a, j
  printf "Fotokarte / Szenenabschnitt je Bild: %.2f (Ziel <= 1.5)\n", f / a
  printf "Fotokarte geschleift / je Bild dekodiert: %.2f\n", f / j
}'
