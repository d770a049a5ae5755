#!/bin/bash
# Render times of card and multi-file videos through the running program,
# each against a reference of the same run.
#   - games form: 8 scenes of 10 s over two 20-minute recordings (one game, two
#     files) ÷ the same 8 scenes from one 40-minute recording made of the same
#     pictures; the render over several files must cost no more than cutting
#     one (target <= 1.1)
# Recordings: 1080p at 30000/1001 fps with sound, made once and kept under the
# build tree (<build>/bench-medien/). Prints the ratios with nproc. Each time is
# the median of RUNDEN runs (default 1).
# Usage: bench/karten.sh [build folder]   (needs the target serve_server)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
bench_anlegen "$BUILD" karten-bench
serve_server_starten "$ARBEIT/fieldreel" "$ARBEIT/zugriff.log"
VIDEOS=$SERVER_VIDEOS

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
  local stuecke=57 # 20 min 17 s
  hd_aufnahme "$MEDIEN" lang "$stuecke"
  hd_aufnahme "$MEDIEN" doppelt $((2 * stuecke))
  verlinken "$MEDIEN/lang_v1.mp4" "$VIDEOS/erste.mp4"
  verlinken "$MEDIEN/lang_v1.mp4" "$VIDEOS/zweite.mp4"
  verlinken "$MEDIEN/doppelt_v1.mp4" "$VIDEOS/ganz.mp4"
  local halb_s starts
  halb_s=$(dauer_s "$VIDEOS/erste.mp4")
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
  printf 'Spiele-Form: zwei Dateien %s ms, eine Datei %s ms; zwei/eine %s (Ziel <= 1.1)\n' "$m" "$e" "$(verhaeltnis "$m" "$e")"
}

echo "nproc: $(nproc); Aufnahmen 1920x1080 30000/1001 mit Ton; Runden: $RUNDEN"
spiele_form_verhaeltnis
