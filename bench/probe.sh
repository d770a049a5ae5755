#!/bin/bash
# Probing cost of a long recording (30 min 1080p, moov at the end) against a
# 1-minute one, and of the program's probe against a bare "ffmpeg -i".
# Also the cost of a recording's preview (metadata probe and one frame, empty
# preview folder each time), long against short.
# Targets: long/short <= 1.5 (probe and preview), probe/bare <= 1.2.
# Usage: bench/probe.sh [build folder]   (needs the targets probe_messen and vorschau_messen)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
MESSEN=$BUILD/tests/ffmpeg/probe_messen
VORSCHAU=$BUILD/tests/library/vorschau_messen
[ -x "$MESSEN" ] || cmake --build "$BUILD" --target probe_messen
[ -x "$VORSCHAU" ] || cmake --build "$BUILD" --target vorschau_messen
ARBEIT=$(mktemp -d)
trap 'rm -rf "$ARBEIT"' EXIT

# A 10 s 1080p piece at a very low bit rate, copied together without re-encoding.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 -f lavfi -i sine=duration=10 \
  -c:v libx264 -preset ultrafast -crf 51 -g 50 -pix_fmt yuv420p -c:a aac -b:a 32k -shortest "$ARBEIT/stueck.mp4"
liste() { for _ in $(seq "$1"); do echo "file '$ARBEIT/stueck.mp4'"; done > "$ARBEIT/liste_$1.txt"; }
liste 6
liste 180
ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$ARBEIT/liste_6.txt" -c copy "$ARBEIT/kurz.mp4"
ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$ARBEIT/liste_180.txt" -c copy "$ARBEIT/lang.mp4"

bare_ms() {
  local zeiten=()
  for _ in 1 2 3 4 5; do
    local start=$(date +%s%N)
    ffmpeg -hide_banner -nostdin -i "$1" 2>/dev/null || true
    zeiten+=($(( ($(date +%s%N) - start) / 1000 )))
  done
  printf '%s\n' "${zeiten[@]}" | sort -n | sed -n 3p | awk '{printf "%.1f", $1/1000}'
}

read -r KURZ_PROBE KURZ_SCHNITT < <("$MESSEN" "$ARBEIT/kurz.mp4" 5)
read -r LANG_PROBE LANG_SCHNITT < <("$MESSEN" "$ARBEIT/lang.mp4" 5)
LANG_BARE=$(bare_ms "$ARBEIT/lang.mp4")
KURZ_VORSCHAU=$("$VORSCHAU" "$ARBEIT/kurz.mp4" 5)
LANG_VORSCHAU=$("$VORSCHAU" "$ARBEIT/lang.mp4" 5)

echo "Groesse kurz: $(du -h "$ARBEIT/kurz.mp4" | cut -f1), lang: $(du -h "$ARBEIT/lang.mp4" | cut -f1)"
echo "probe_quelle         kurz ${KURZ_PROBE} ms, lang ${LANG_PROBE} ms"
echo "quelle_fuer_schnitt  kurz ${KURZ_SCHNITT} ms, lang ${LANG_SCHNITT} ms"
echo "ffmpeg -i (bare)     lang ${LANG_BARE} ms"
echo "erzeuge_vorschau     kurz ${KURZ_VORSCHAU} ms, lang ${LANG_VORSCHAU} ms"
awk -v l="$LANG_SCHNITT" -v k="$KURZ_SCHNITT" 'BEGIN{printf "Verhaeltnis lang/kurz (quelle_fuer_schnitt): %.2f (Ziel <= 1.5)\n", l/k}'
awk -v p="$LANG_PROBE" -v b="$LANG_BARE" 'BEGIN{printf "Verhaeltnis probe/bare (lang): %.2f (Ziel <= 1.2)\n", p/b}'
awk -v l="$LANG_VORSCHAU" -v k="$KURZ_VORSCHAU" 'BEGIN{printf "Verhaeltnis lang/kurz (erzeuge_vorschau): %.2f (Ziel <= 1.5)\n", l/k}'
