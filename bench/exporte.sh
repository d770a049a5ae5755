#!/bin/bash
# Time of the derived exports through the running program against bare ffmpeg
# runs of the same work, in the same run.
#   - media, made once and kept under the build tree (<build>/bench-medien/):
#     a 10-minute 1080p recording at 30000/1001 fps with sound (cheap pieces
#     copied together), and a 3-minute highlight video rendered from it by the
#     program (18 scenes of 10 s)
#   - export: the highlight, given a music companion file, exported with its
#     end card through POST /api/highlights/export until the job is done
#   - bare: a plain "-c copy" remux of the highlight plus one encode of a 4 s
#     card of the same size, rate and settings; a missed fast join (the video
#     encoded again) costs many times that
# Prints export/bare (target <= 2) with nproc. Each time is the median of
# RUNDEN runs (default 1).
# Usage: bench/exporte.sh [build folder]   (needs the target serve_server)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
serve_server_bauen "$BUILD"
werkzeuge_noetig ffmpeg ffprobe curl python3
RUNDEN=${RUNDEN:-1}
MEDIEN=$BUILD/bench-medien
mkdir -p "$MEDIEN"
server_arbeit_anlegen "$BUILD" exporte-bench

# 28 pieces of the render bench's piece are 9 min 58 s.
STUECKE=28
aufnahme() {
  hd_stueck "$MEDIEN/stueck_v1.mp4"
  stuecke_verbinden "$MEDIEN/export_aufnahme_v1.mp4" "$MEDIEN/stueck_v1.mp4" "$STUECKE" "$ARBEIT/liste.txt"
}


aufnahme
serve_server_starten "$ARBEIT/fieldreel" "$ARBEIT/zugriff.log"
HIGHLIGHTS=$ARBEIT/fieldreel/entwicklungsdaten/Highlights
mkdir -p "$HIGHLIGHTS"

# The highlight video, rendered by the program once.
HIGHLIGHT=$MEDIEN/export_highlight_v1.mp4
if [ ! -s "$HIGHLIGHT" ]; then
  ln "$MEDIEN/export_aufnahme_v1.mp4" "$SERVER_VIDEOS/Spiel.mp4" 2>/dev/null ||
    cp "$MEDIEN/export_aufnahme_v1.mp4" "$SERVER_VIDEOS/Spiel.mp4"
  anfrage=$(awk 'BEGIN { for (i = 0; i < 18; i++) m = m (i ? "," : "") sprintf("{\"type\":\"aktion\",\"time\":%d,\"clipStart\":%d,\"clipEnd\":%d}", 5 + i * 32, 5 + i * 32, 15 + i * 32)
                         printf "{\"src\":\"Videos/Spiel.mp4\",\"markers\":[%s]}", m }')
  ergebnis=$(auftrag_abwarten "$(auftrag_senden /api/highlights "$anfrage")")
  cp "$ARBEIT/fieldreel/entwicklungsdaten/$ergebnis" "$HIGHLIGHT.teil.mp4"
  mv "$HIGHLIGHT.teil.mp4" "$HIGHLIGHT"
fi

# A music companion file as the render writes it.
begleitdatei() {
  python3 - "$1.musik.json" <<'PY'
import json, sys
credit = {"titel": "Sunrise", "kuenstler": "Band", "quelle_name": "Archiv", "quelle_url": None,
          "lizenz": "cc-by-4.0", "lizenz_kurz": "CC BY 4.0", "lizenz_url": "https://creativecommons.org/licenses/by/4.0/",
          "credit_text": "Sunrise von Band", "aenderungshinweis": None, "nennung_unterdrueckt": False}
json.dump({"format": "fieldreel-musik-sidecar", "version": 1, "erstellt": "2026-01-01T00:00:00Z",
           "track_id": "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "credit": credit},
          open(sys.argv[1], "w"), ensure_ascii=False)
PY
}

export_ms() {
  local name=Highlight_$1.mp4 start ergebnis bilder
  ln "$HIGHLIGHT" "$HIGHLIGHTS/$name" 2>/dev/null || cp "$HIGHLIGHT" "$HIGHLIGHTS/$name"
  begleitdatei "$HIGHLIGHTS/$name"
  start=$(date +%s%N)
  ergebnis=$(auftrag_abwarten "$(auftrag_senden /api/highlights/export "{\"file\":\"$name\"}")")
  local wand
  wand=$(ms_seit "$start")
  grep -q 'Aneinanderhaengen gescheitert' "$ARBEIT/zugriff.log" && { echo "Export ohne schnelles Verbinden" >&2; exit 1; }
  bilder=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
    "$ARBEIT/fieldreel/entwicklungsdaten/$ergebnis")
  [ "$bilder" = $(($(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 "$HIGHLIGHT") + 120)) ] || { echo "Export hat $bilder Bilder" >&2; exit 1; }
  echo "$wand"
}

# The bare reference: the remux of the highlight and one 4 s card encode.
bare_ms() {
  ffmpeg -nostdin -v error -y -sseof -1 -i "$HIGHLIGHT" -map 0:v:0 -an -update 1 "$ARBEIT/letztes.png"
  local start
  start=$(date +%s%N)
  ffmpeg -nostdin -v error -y -i "$HIGHLIGHT" -map 0 -c copy -movflags +faststart "$ARBEIT/remux.mp4"
  ffmpeg -nostdin -v error -y -loop 1 -framerate 30000/1001 -i "$ARBEIT/letztes.png" \
    -f lavfi -t 4.004 -i anullsrc=r=48000:cl=stereo \
    -filter_complex "[0:v]scale=1920:1080,setsar=1/1,drawbox=y=ih*0.30:h=ih*0.40:w=iw:color=black@0.72:t=fill,drawtext=text=Musik:fontsize=48:fontcolor=white:x=(w-tw)/2:y=h*0.5-th/2,format=yuv420p,trim=end_frame=120[v]" \
    -map '[v]' -map 1:a "${X264[@]}" "${AAC[@]}" -movflags +faststart "$ARBEIT/karte.mp4"
  ms_seit "$start"
}

EXPORT=() BARE=()
for runde in $(seq "$RUNDEN"); do
  EXPORT+=("$(export_ms "$runde")")
  BARE+=("$(bare_ms)")
done
e=$(median "${EXPORT[@]}") b=$(median "${BARE[@]}")
awk -v e="$e" -v b="$b" -v n="$(nproc)" 'BEGIN {
  printf "Export mit Abspann: %.2f s, bloss (Umpacken + Abspann): %.2f s, Verhaeltnis %.2f (Ziel <= 2), %d Kerne\n",
    e / 1000, b / 1000, e / b, n }'
