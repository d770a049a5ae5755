#!/bin/bash
# What library music costs a highlight render, in the same run: the same 8
# scenes of 10 s from a 20-minute 1080p recording (30000/1001 fps with sound,
# made once and kept under the build tree, <build>/bench-medien/, shared with
# bench/render.sh), rendered through the running program with music from the
# stand-in object store (tests/music speicher_lauf: HTTPS on loopback, the grid
# track, ducking "stark") and without. Music adds only sound passes (the events
# of the match sound, the loudness, the mix), so the picture work is the same.
# Prints with ÷ without (target <= 1.15) by wall time and by CPU of the server
# and its ffmpeg, with nproc and the load average before and after. Each time is
# the median of RUNDEN runs (default 1), the two kinds alternating.
# Usage: bench/musik.sh [build folder]   (needs the targets serve_server and speicher_lauf)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
serve_server_bauen "$BUILD"
SPEICHER=$BUILD/tests/music/speicher_lauf
[ -x "$SPEICHER" ] || cmake --build "$BUILD" --target speicher_lauf
werkzeuge_noetig ffmpeg ffprobe curl python3
RUNDEN=${RUNDEN:-1}
MEDIEN=$BUILD/bench-medien
mkdir -p "$MEDIEN"
server_arbeit_anlegen "$BUILD" musik-bench
SPEICHER_PID=""
aufraeumen() {
  local pid
  for pid in $SERVER_PID $SPEICHER_PID; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$ARBEIT"
}
trap aufraeumen EXIT

hd_aufnahme "$MEDIEN" lang 57 # 20 min 17 s
SZENEN=8
SZENE_S=10
# The music outlasts the 80 s of video, so the plan covers all of it.
"$SPEICHER" 120 >"$ARBEIT/speicher.txt" 2>"$ARBEIT/speicher.log" &
SPEICHER_PID=$!
for _ in $(seq 600); do grep -q '^musik ' "$ARBEIT/speicher.txt" 2>/dev/null && break; sleep 0.05; done
grep -q '^musik ' "$ARBEIT/speicher.txt" || { echo "speicher_lauf startete nicht" >&2; exit 1; }
MUSIK=$(sed -n 's/^musik //p' "$ARBEIT/speicher.txt")

serve_server_starten "$ARBEIT/fieldreel" "$ARBEIT/zugriff.log" "$ARBEIT/speicher.txt"
ln "$MEDIEN/lang_v1.mp4" "$SERVER_VIDEOS/lang.mp4" 2>/dev/null || cp "$MEDIEN/lang_v1.mp4" "$SERVER_VIDEOS/lang.mp4"
DAUER_S=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$SERVER_VIDEOS/lang.mp4")

# The request: the scenes spread over the whole recording; with music the
# store's music object.
anfrage() {
  awk -v d="$DAUER_S" -v n="$SZENEN" -v l="$SZENE_S" -v musik="$1" 'BEGIN {
    schritt = (d - 4 - l) / (n - 1)
    for (i = 0; i < n; i++) {
      s = 2 + i * schritt
      m = m (i > 0 ? "," : "") sprintf("{\"type\":\"aktion\",\"time\":%.3f,\"clipStart\":%.3f,\"clipEnd\":%.3f}", s + l / 2, s, s + l)
    }
    printf "{\"src\":\"Videos/lang.mp4\",\"markers\":[%s]%s}", m, (musik == "" ? "" : ",\"musik\":" musik)
  }'
}

TICKS=$(getconf CLK_TCK)
server_cpu_ms() { awk -v hz="$TICKS" '{ print int(($14 + $15 + $16 + $17) * 1000 / hz) }' "/proc/$SERVER_PID/stat"; }
sekunden() { awk -v ms="$1" 'BEGIN { printf "%.1f s", ms / 1000 }'; }

# The result has about 80 s of picture and sound, and music when it should:
# the planner may move each cut onto a beat, so a few seconds either way.
pruefe_ergebnis() {
  local bilder ton_s beschreibung
  bilder=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$2")
  ton_s=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$2")
  beschreibung=$(ffprobe -v error -show_entries format_tags=description -of csv=p=0 "$2")
  awk -v b="$bilder" -v t="$ton_s" -v soll="$((SZENEN * SZENE_S))" 'BEGIN {
    bs = b * 1001 / 30000; exit !(bs > soll - 4 && bs < soll + 4 && t > soll - 4 && t < soll + 4) }' || {
    echo "$1: $bilder Bilder und $ton_s s Ton statt etwa $((SZENEN * SZENE_S)) s" >&2
    exit 1
  }
  if [ "$1" = mit ] && [[ $beschreibung != fieldreel-musik:* ]]; then
    echo "mit: das Ergebnis traegt keine Musik ($beschreibung)" >&2
    exit 1
  fi
}

# render_ms ART: wall and CPU milliseconds of one render with ("mit") or
# without ("ohne") music, from the POST until the job is done.
render_ms() {
  local musik="" koerper cpu start job ergebnis wand verbraucht
  [ "$1" = mit ] && musik=$MUSIK
  koerper=$(anfrage "$musik")
  cpu=$(server_cpu_ms)
  start=$(date +%s%N)
  job=$(auftrag_senden /api/highlights "$koerper")
  ergebnis=$(auftrag_abwarten "$job")
  wand=$(ms_seit "$start"); verbraucht=$(($(server_cpu_ms) - cpu))
  pruefe_ergebnis "$1" "http://127.0.0.1:$SERVER_PORT/$ergebnis"
  echo "$wand $verbraucht"
}

LAST_VORHER=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A werte=()
for _ in $(seq "$RUNDEN"); do
  for art in ohne mit; do
    read -r wand cpu <<<"$(render_ms "$art")"
    werte[$art.wand]+="$wand "; werte[$art.cpu]+="$cpu "
  done
done
LAST_NACHHER=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A WAND CPU
for art in ohne mit; do
  # shellcheck disable=SC2086 # the lists are words on purpose
  WAND[$art]=$(median ${werte[$art.wand]})
  # shellcheck disable=SC2086
  CPU[$art]=$(median ${werte[$art.cpu]})
done
echo "nproc: $(nproc); Last vorher $LAST_VORHER, nachher $LAST_NACHHER; Aufnahme 1920x1080 30000/1001 mit Ton," \
  "$DAUER_S s; $SZENEN Szenen zu $SZENE_S s; Median aus $RUNDEN Lauf/Laeufen"
printf 'ohne Musik %s (CPU %s), mit Musik %s (CPU %s)\n' "$(sekunden "${WAND[ohne]}")" "$(sekunden "${CPU[ohne]}")" \
  "$(sekunden "${WAND[mit]}")" "$(sekunden "${CPU[mit]}")"
printf 'mit/ohne %s (Ziel <= 1.15); nach CPU %s\n' "$(verhaeltnis "${WAND[mit]}" "${WAND[ohne]}")" \
  "$(verhaeltnis "${CPU[mit]}" "${CPU[ohne]}")"
