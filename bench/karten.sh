#!/bin/bash
# What cards and the render over several files cost, each against a reference
# of the same run:
#   - photo card: the program's photo-card command from a 12-MP photo (4000 x
#     3000 JPEG) against its section command from a 1080p recording at 25 fps
#     with sound, each writing 100 frames at 1920 x 1080; as a second reference
#     the photo card that decodes and scales the photo for every frame. Prints
#     photo card ÷ scene section per frame (target <= 1.5) and the looped card ÷
#     the per-frame decoding card.
#   - games form: 8 scenes of 10 s over two 20-minute recordings (one game, two
#     files) ÷ the same 8 scenes from one 40-minute recording made of the same
#     pictures, through the running program (target <= 1.1).
# Media are made once and kept under the build tree (<build>/bench-medien/).
# Each time is the median of RUNDEN runs (default 3): a games-form round
# alone also pays the new server's first probes of its files, which scatters.
# Usage: bench/karten.sh [build folder]   (needs the targets karten_zeit and serve_server)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
RUNDEN=${RUNDEN:-3}
bench_anlegen "$BUILD" karten-bench
ZEIT=$BUILD/bench/karten_zeit
cmake --build "$BUILD" --target karten_zeit >&2

fotokarte_verhaeltnis() {
  local foto=$MEDIEN/foto_12mp.jpg aufnahme=$MEDIEN/karten_1080p25.mp4 zeiten
  [ -f "$foto" ] || ffmpeg -v error -y -f lavfi -i "testsrc2=s=4000x3000" -frames:v 1 -q:v 2 -update 1 "$foto"
  [ -f "$aufnahme" ] || ffmpeg -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25:d=8" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8" -c:v libx264 -preset veryfast -g 25 \
    -c:a aac -shortest "$aufnahme"
  mkdir -p "$ARBEIT/karten"
  zeiten=$("$ZEIT" "$(command -v ffmpeg)" "$foto" "$aufnahme" 1920 1080 "$ARBEIT/karten" "$RUNDEN")
  wert() { awk -v name="$1" '$1 == name { print $2 }' <<<"$zeiten"; }
  awk -v f="$(wert foto_s)" -v a="$(wert abschnitt_s)" -v j="$(wert foto_jedes_bild_s)" 'BEGIN {
    printf "Fotokarte %.3f s, Szenenabschnitt %.3f s, Fotokarte je Bild dekodiert %.3f s (je 100 Bilder 1920x1080)\n", f, a, j
    printf "Fotokarte / Szenenabschnitt je Bild: %.2f (Ziel <= 1.5)\n", f / a
    printf "Fotokarte geschleift / je Bild dekodiert: %.2f\n", f / j
  }'
}

dauer_s() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
verlinken() { ln "$1" "$2" 2>/dev/null || cp "$1" "$2"; }

# rendern KOERPER: milliseconds from posting the request until its video is done.
rendern() {
  local start job
  start=$(date +%s%N)
  job=$(auftrag_senden /api/highlights "$1")
  auftrag_abwarten "$job" >/dev/null
  ms_seit "$start"
}

# szenen_json VERSATZ_S START_S...: markers of 10-s action scenes at the starts plus the offset.
szenen_json() {
  local versatz=$1
  shift
  printf '%s\n' "$@" | awk -v v="$versatz" '
    { t = $1 + v; m = m (NR > 1 ? "," : "") sprintf("{\"type\":\"aktion\",\"time\":%.3f,\"clipStart\":%.3f,\"clipEnd\":%.3f}", t, t, t + 10) }
    END { printf "[%s]", m }'
}

spiele_form_verhaeltnis() {
  serve_server_starten "$ARBEIT/fieldreel" "$ARBEIT/zugriff.log"
  local videos=$SERVER_VIDEOS stuecke=57 # 20 min 17 s
  hd_aufnahme "$MEDIEN" lang "$stuecke"
  hd_aufnahme "$MEDIEN" doppelt $((2 * stuecke))
  verlinken "$MEDIEN/lang_v1.mp4" "$videos/erste.mp4"
  verlinken "$MEDIEN/lang_v1.mp4" "$videos/zweite.mp4"
  verlinken "$MEDIEN/doppelt_v1.mp4" "$videos/ganz.mp4"
  local halb_s starts
  halb_s=$(dauer_s "$videos/erste.mp4")
  # Four scenes spread over each half, so that each render seeks far.
  mapfile -t starts < <(awk -v d="$halb_s" 'BEGIN { for (i = 0; i < 4; i++) printf "%.3f\n", 30 + i * (d - 60) / 4 }')
  local erste zweite ganz spiele datei
  erste=$(szenen_json 0 "${starts[@]}")
  zweite=$(szenen_json 0 "${starts[@]}")
  ganz=$(szenen_json 0 "${starts[@]}" | sed 's/]$//'),$(szenen_json "$halb_s" "${starts[@]}" | sed 's/^\[//')
  spiele="{\"umfang\":\"spiel\",\"zwischentitel\":\"ohne\",\"spiele\":[{\"dateien\":[{\"src\":\"erste.mp4\",\"markers\":$erste},{\"src\":\"zweite.mp4\",\"markers\":$zweite}]}]}"
  datei="{\"src\":\"ganz.mp4\",\"markers\":$ganz}"
  local mehr=() eine=()
  for _ in $(seq "$RUNDEN"); do
    mehr+=("$(rendern "$spiele")")
    eine+=("$(rendern "$datei")")
  done
  local m e
  m=$(median "${mehr[@]}")
  e=$(median "${eine[@]}")
  echo "Spiele-Form je Runde (zwei/eine ms): ${mehr[*]} / ${eine[*]}"
  printf 'Spiele-Form: zwei Dateien %s ms, eine Datei %s ms; zwei/eine %s (Ziel <= 1.1)\n' "$m" "$e" "$(verhaeltnis "$m" "$e")"
}

echo "nproc: $(nproc); Runden: $RUNDEN"
fotokarte_verhaeltnis
spiele_form_verhaeltnis
