# shellcheck shell=bash
# Sourced by the bench scripts.
#   werkzeuge_noetig NAME...         ends the script when a program is missing
#   serve_server_bauen BUILD          sets SERVER; builds the target (a no-op when
#                                     it is up to date, so no stale server runs)
#   serve_server_starten ORDNER LOG [SPEICHER]
#                                     starts the server with its folders below
#                                     ORDNER and its request log in LOG (and its
#                                     music from the store speicher_lauf described
#                                     in the file SPEICHER); sets SERVER_PID,
#                                     SERVER_PORT and SERVER_VIDEOS (its video
#                                     folder), or ends the script
#   stuecke_verbinden ZIEL STUECK ANZAHL LISTE
#                                     makes ZIEL (once) of ANZAHL copies of the
#                                     recording STUECK joined without
#                                     re-encoding, through the concat list LISTE
#   server_arbeit_anlegen BUILD NAME  sets ARBEIT (a new folder NAME.XXXXXX in the
#                                     build tree, so recordings can be hard
#                                     linked into the server's folders) and an
#                                     exit trap that ends SERVER_PID and removes it
#   hd_stueck ZIEL                    makes ZIEL (once): STUECK_BILDER frames of
#                                     1080p at 30000/1001 fps with sound, cheaply
#                                     encoded; copies join without drift
#   hd_aufnahme MEDIEN NAME STUECKE   makes MEDIEN/NAME_v1.mp4 (once) of STUECKE
#                                     copies of MEDIEN/stueck_v1.mp4 (made once);
#                                     needs ARBEIT for its concat list
#   auftrag_senden PFAD KOERPER       POSTs the JSON body to the server; prints the
#                                     jobId of its 202 answer, or ends the script
#   auftrag_abwarten JOB              polls the highlight job list until the job
#                                     is done and prints its resultFile, or ends
#                                     the script when it failed
#   bench_anlegen BUILD NAME          what a script against the server needs:
#                                     serve_server built, ffmpeg, ffprobe, curl
#                                     and python3 there, RUNDEN (default 1),
#                                     MEDIEN (<BUILD>/bench-medien, made) and
#                                     ARBEIT with its exit trap
#   ms_seit START_NS                  milliseconds since START_NS (date +%s%N)
#   median ZAHL...                    the middle of the numbers (the upper one of two)
#   verhaeltnis A B                   A ÷ B with two decimals (0 when B is 0)
# X264 and AAC: the settings of the program's sections
# (src/render/abschnitt_befehl.cpp) and of the sound of its join
# (src/render/verbinden.cpp).
# The caller's exit trap must end SERVER_PID.
werkzeuge_noetig() {
  local fehlend=()
  for werkzeug in "$@"; do command -v "$werkzeug" >/dev/null || fehlend+=("$werkzeug"); done
  [ ${#fehlend[@]} = 0 ] || { echo "Es fehlen ${fehlend[*]}: scripts/setup.sh" >&2; exit 1; }
}

serve_server_bauen() {
  SERVER=$1/bench/serve_server
  cmake --build "$1" --target serve_server >&2
}

serve_server_starten() {
  "$SERVER" "$1" ${3:+"$3"} >"$1.out" 2>"$2" &
  # shellcheck disable=SC2034 # read by the caller's exit trap
  SERVER_PID=$!
  for _ in $(seq 100); do grep -q '^videos ' "$1.out" 2>/dev/null && break; sleep 0.05; done
  SERVER_PORT=$(awk '$1 == "port" {print $2}' "$1.out")
  SERVER_VIDEOS=$(awk '$1 == "videos" {print $2}' "$1.out")
  [ -n "$SERVER_PORT" ] && [ -d "$SERVER_VIDEOS" ] || { echo "serve_server startete nicht" >&2; exit 1; }
}

stuecke_verbinden() {
  local ziel=$1
  [ -s "$ziel" ] && return
  for _ in $(seq "$3"); do echo "file '$(realpath "$2")'"; done >"$4"
  ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$4" -c copy -movflags +faststart "$ziel.teil.mp4"
  mv "$ziel.teil.mp4" "$ziel"
}

server_arbeit_anlegen() {
  ARBEIT=$(mktemp -d -p "$1" "$2.XXXXXX")
  SERVER_PID=""
  trap 'if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true; fi; rm -rf "$ARBEIT"' EXIT
}

# shellcheck disable=SC2034 # used by the scripts that source this
X264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p)
# shellcheck disable=SC2034
AAC=(-c:a aac -b:a 192k -ar 48000 -ac 2)

# 640 frames at 30000/1001 fps last exactly as long as 1001 AAC frames of 1024
# samples at 48 kHz, so copies of the piece join without drift of the sound.
STUECK_BILDER=640
STUECK_SAMPLES=$((1001 * 1024))
hd_stueck() {
  local ziel=$1
  [ -s "$ziel" ] && return
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001,trim=end_frame=$STUECK_BILDER" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000,aformat=channel_layouts=stereo,atrim=end_sample=$STUECK_SAMPLES" \
    -c:v libx264 -preset ultrafast -crf 40 -g 60 -pix_fmt yuv420p \
    -c:a aac -b:a 128k -movflags +faststart "$ziel.teil.mp4"
  mv "$ziel.teil.mp4" "$ziel"
}

hd_aufnahme() {
  [ -s "$1/$2_v1.mp4" ] && return
  hd_stueck "$1/stueck_v1.mp4"
  stuecke_verbinden "$1/$2_v1.mp4" "$1/stueck_v1.mp4" "$3" "$ARBEIT/liste_$2.txt"
}

auftrag_senden() {
  local antwort
  antwort=$(curl -s -H 'Content-Type: application/json' -H 'Expect:' --data-binary "$2" \
    -w '\n%{http_code}' "http://127.0.0.1:$SERVER_PORT$1")
  [ "$(tail -n1 <<<"$antwort")" = 202 ] || { echo "Anfrage an $1 abgelehnt: $antwort" >&2; exit 1; }
  head -n1 <<<"$antwort" | python3 -c 'import json,sys; print(json.load(sys.stdin)["jobId"])'
}

# One poller for the whole wait: a process per poll would take CPU from the job.
auftrag_abwarten() {
  python3 - "$SERVER_PORT" "$1" <<'PY'
import json, sys, time, urllib.request
port, job = sys.argv[1], sys.argv[2]
while True:
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/highlights") as antwort:
        jobs = {j["id"]: j for j in json.load(antwort)["jobs"]}
    eintrag = jobs.get(job)
    if eintrag is None:
        sys.exit(f"Auftrag {job} fehlt in der Liste")
    if eintrag["status"] == "done":
        print(eintrag["resultFile"])
        break
    if eintrag["status"] == "error":
        sys.exit(f"Auftrag fehlgeschlagen: {str(eintrag.get('error'))[:500]}")
    time.sleep(0.2)
PY
}

ms_seit() { echo $((($(date +%s%N) - $1) / 1000000)); }
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
verhaeltnis() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

bench_anlegen() {
  serve_server_bauen "$1"
  werkzeuge_noetig ffmpeg ffprobe curl python3
  RUNDEN=${RUNDEN:-1}
  MEDIEN=$1/bench-medien
  mkdir -p "$MEDIEN"
  server_arbeit_anlegen "$1" "$2"
}
