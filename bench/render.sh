#!/bin/bash
# Render time of a highlight video through the running program against two
# references, in the same run, for a long and a short recording.
#   - recordings: 1080p at 30000/1001 fps with sound, one of over 20 minutes and
#     one of about 2 minutes, made once and kept under the build tree
#     (<build>/bench-medien/); a short piece is encoded cheaply and copied
#     together without re-encoding
#   - render: the same 8 scenes of 10 s from each recording, POST /api/highlights
#     (default settings, so with the overlays a coach gets) until the job is done
#   - bare: one ffmpeg cutting the 8 ranges (-ss/-t per input), one concat
#     filter, the program's x264 settings, AAC
#   - floor: one ffmpeg encoding only the output frames with the same settings
#     from the 8 ranges already cut losslessly (cut outside the timing); no
#     re-encoding cutter can be faster than this
# The scenes lie spread over the whole recording, so the long one makes a render
# seek far; the cost must grow with the output, never with the recording.
# Prints render/bare (target <= 0.8 on >= 4 cores, <= 1.2 on 2 cores),
# render/floor (target <= 1.3) and long/short render time (target <= 1.1), with
# nproc. Each time is the median of RUNDEN runs (default 1). For 2 cores:
#   taskset -c 0,1 bench/render.sh
# Usage: bench/render.sh [build folder]   (needs the target serve_server)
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
server_arbeit_anlegen "$BUILD" render-bench

LANG_STUECKE=57 # 20 min 17 s
KURZ_STUECKE=6  # 2 min 8 s
hd_aufnahme "$MEDIEN" lang "$LANG_STUECKE"
hd_aufnahme "$MEDIEN" kurz "$KURZ_STUECKE"
dauer_s() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

serve_server_starten "$ARBEIT/fieldreel" "$ARBEIT/zugriff.log"
PORT=$SERVER_PORT
VIDEOS=$SERVER_VIDEOS
for name in lang kurz; do
  ln "$MEDIEN/${name}_v1.mp4" "$VIDEOS/$name.mp4" 2>/dev/null || cp "$MEDIEN/${name}_v1.mp4" "$VIDEOS/$name.mp4"
done

SZENEN=8
SZENE_S=10
# szenen_starts NAME: the start seconds of the 8 scenes. In the short recording
# they lie evenly spread with gaps, so that no two merge; in the long one each
# lies the same number of whole pieces further on per scene, so that both
# renders cut the same pictures and differ only in how far they seek.
szenen_starts() {
  local sprung=0
  [ "$1" = lang ] && sprung=$(((LANG_STUECKE - KURZ_STUECKE) / (SZENEN - 1)))
  awk -v d="$(dauer_s "$VIDEOS/kurz.mp4")" -v n="$SZENEN" -v sprung="$sprung" \
    -v stueck_s="$(awk -v b="$STUECK_BILDER" 'BEGIN { print b * 1001 / 30000 }')" \
    'BEGIN { schritt = (d - 4) / n; for (i = 0; i < n; i++) printf "%.3f\n", 2 + i * schritt + i * sprung * stueck_s }'
}

# KINDER_CPU_MS: CPU milliseconds of the children this (sub)shell has waited
# for, from "times", which must run in this shell and not in a substitution.
kinder_cpu() {
  local datei=$ARBEIT/zeiten.$BASHPID
  times >"$datei"
  KINDER_CPU_MS=$(sed -n 2p "$datei" |
    awk '{ split($0, t, /[ms]+/); print int((t[1] * 60 + t[2] + t[3] * 60 + t[4]) * 1000) }')
}
# CPU milliseconds of the server with its threads and the ffmpeg it has waited for.
TICKS=$(getconf CLK_TCK)
server_cpu_ms() { awk -v hz="$TICKS" '{ print int(($14 + $15 + $16 + $17) * 1000 / hz) }' "/proc/$SERVER_PID/stat"; }
sekunden() { awk -v ms="$1" 'BEGIN { printf "%.1f s", ms / 1000 }'; }

# Frames and sound length of a result, so that every contender is seen to have
# made the same 80 s of video (within half a second: the cutters round the
# scene ends to frames differently).
pruefe_ergebnis() {
  local bilder ton_s
  bilder=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$2")
  ton_s=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$2")
  awk -v b="$bilder" -v t="$ton_s" -v soll="$((SZENEN * SZENE_S))" 'BEGIN {
    bs = b * 1001 / 30000; exit !(bs > soll - 0.5 && bs < soll + 0.5 && t > soll - 0.5 && t < soll + 0.5) }' || {
    echo "$1: $bilder Bilder und $ton_s s Ton statt etwa $((SZENEN * SZENE_S)) s" >&2
    exit 1
  }
}

# render_ms NAME: POST the scenes, poll every 0.2 s until done; wall and CPU
# milliseconds.
render_ms() {
  local starts anfrage job start ergebnis cpu
  mapfile -t starts < <(szenen_starts "$1")
  anfrage=$(printf '%s\n' "${starts[@]}" | awk -v q="Videos/$1.mp4" -v l="$SZENE_S" '
    { m = m (NR > 1 ? "," : "") sprintf("{\"type\":\"aktion\",\"time\":%s,\"clipStart\":%s,\"clipEnd\":%.3f}", $1, $1, $1 + l) }
    END { printf "{\"src\":\"%s\",\"markers\":[%s]}", q, m }')
  cpu=$(server_cpu_ms)
  start=$(date +%s%N)
  job=$(auftrag_senden /api/highlights "$anfrage")
  ergebnis=$(auftrag_abwarten "$job")
  local wand verbraucht
  wand=$(ms_seit "$start"); verbraucht=$(($(server_cpu_ms) - cpu))
  # Read as the interface plays it, from the server.
  pruefe_ergebnis "Render $1" "http://127.0.0.1:$PORT/$ergebnis"
  echo "$wand $verbraucht"
}

# schnitt_argumente NAME: the inputs of the one-command cutter and its concat graph.
schnitt_argumente() {
  local i=0 graph=""
  while read -r s; do
    printf '%s\n' -ss "$s" -t "$SZENE_S" -i "$VIDEOS/$1.mp4"
    graph+="[$i:v][$i:a]"
    i=$((i + 1))
  done < <(szenen_starts "$1")
  printf '%s\n' -filter_complex "${graph}concat=n=$i:v=1:a=1[v][a]" -map '[v]' -map '[a]'
}

bare_ms() {
  local argumente start cpu
  mapfile -t argumente < <(schnitt_argumente "$1")
  kinder_cpu; cpu=$KINDER_CPU_MS
  start=$(date +%s%N)
  ffmpeg -nostdin -v error -y "${argumente[@]}" "${X264[@]}" "${AAC[@]}" -movflags +faststart "$ARBEIT/bare_$1.mp4"
  local wand verbraucht
  wand=$(ms_seit "$start"); kinder_cpu; verbraucht=$((KINDER_CPU_MS - cpu))
  pruefe_ergebnis "bare $1" "$ARBEIT/bare_$1.mp4"
  echo "$wand $verbraucht"
}

# The lossless intermediate: x264 at qp 0 decodes faster than ffv1 and keeps
# every pixel; the sound stays PCM.
zwischen() {
  local argumente
  mapfile -t argumente < <(schnitt_argumente "$1")
  ffmpeg -nostdin -v error -y "${argumente[@]}" -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p \
    -c:a pcm_s16le -ar 48000 -ac 2 "$ARBEIT/zwischen_$1.mkv"
}

boden_ms() {
  local start cpu
  kinder_cpu; cpu=$KINDER_CPU_MS
  start=$(date +%s%N)
  ffmpeg -nostdin -v error -y -i "$ARBEIT/zwischen_$1.mkv" "${X264[@]}" "${AAC[@]}" -movflags +faststart \
    "$ARBEIT/boden_$1.mp4"
  local wand verbraucht
  wand=$(ms_seit "$start"); kinder_cpu; verbraucht=$((KINDER_CPU_MS - cpu))
  pruefe_ergebnis "Boden $1" "$ARBEIT/boden_$1.mp4"
  echo "$wand $verbraucht"
}


KERNE=$(nproc)
echo "nproc: $KERNE; Aufnahmen 1920x1080 30000/1001 mit Ton: lang $(dauer_s "$VIDEOS/lang.mp4") s," \
  "kurz $(dauer_s "$VIDEOS/kurz.mp4") s; $SZENEN Szenen zu $SZENE_S s; Median aus $RUNDEN Lauf/Laeufen"
echo "x264 wie das Programm: ${X264[*]}; Ton ${AAC[*]}"
declare -A WAND CPU
for name in lang kurz; do
  zwischen "$name"
  declare -A werte=()
  # Alternating contenders, so that other work on the machine hits all alike.
  for _ in $(seq "$RUNDEN"); do
    for art in render bare boden; do
      zeile=$("${art}_ms" "$name")
      read -r wand cpu <<<"$zeile"
      werte[$art.wand]+="$wand "; werte[$art.cpu]+="$cpu "
    done
  done
  for art in render bare boden; do
    # shellcheck disable=SC2086 # the lists are words on purpose
    WAND[$art.$name]=$(median ${werte[$art.wand]})
    # shellcheck disable=SC2086
    CPU[$art.$name]=$(median ${werte[$art.cpu]})
  done
done
ZIEL_BARE=$([ "$KERNE" -ge 4 ] && echo 0.8 || echo 1.2)
zeit() { printf '%s (CPU %s)' "$(sekunden "${WAND[$1.$2]}")" "$(sekunden "${CPU[$1.$2]}")"; }
for name in lang kurz; do
  printf '%-4s: Render %s, bare %s, Boden %s\n' "$name" "$(zeit render "$name")" "$(zeit bare "$name")" \
    "$(zeit boden "$name")"
  printf '      Render/bare %s (Ziel <= %s), Render/Boden %s (Ziel <= 1.3); nach CPU: %s und %s\n' \
    "$(verhaeltnis "${WAND[render.$name]}" "${WAND[bare.$name]}")" "$ZIEL_BARE" \
    "$(verhaeltnis "${WAND[render.$name]}" "${WAND[boden.$name]}")" \
    "$(verhaeltnis "${CPU[render.$name]}" "${CPU[bare.$name]}")" \
    "$(verhaeltnis "${CPU[render.$name]}" "${CPU[boden.$name]}")"
done
printf 'Render lang/kurz: %s (Ziel <= 1.1); nach CPU: %s\n' "$(verhaeltnis "${WAND[render.lang]}" "${WAND[render.kurz]}")" \
  "$(verhaeltnis "${CPU[render.lang]}" "${CPU[render.kurz]}")"
