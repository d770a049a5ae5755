#!/bin/bash
# Time of an upload version through the queue against the same ffmpeg command
# run bare, in the same run:
#   - recording: DAUER_MIN minutes (default 10) of 1080p at 30000/1001 fps and
#     5000 kbit/s H.264 with AAC sound, made once from a one-minute piece and kept
#     under the build tree (<build>/bench-medien/)
#   - p5: POST /api/fassungen {"profil": "p5"} to the server of create_server,
#     polled until "fertig", against the encode command the queue runs, started
#     bare at nice 10 as the queue starts it
#   - p7: the same recording fits p7 and is repacked, against a bare "-c copy"
# Prints queue/bare for p5 (target <= 1.05) and p7 (target <= 1.1), each the
# median of RUNDEN runs (default 3), with nproc and the load average: the
# versions run at nice 10, so a busy machine stretches both kinds alike.
# Usage: bench/fassungen.sh [build folder]   (needs the target serve_server)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
werkzeuge_noetig ffmpeg python3
serve_server_bauen "$BUILD"
DAUER_MIN=${DAUER_MIN:-10}
RUNDEN=${RUNDEN:-3}
MEDIEN=$BUILD/bench-medien
mkdir -p "$MEDIEN"
ARBEIT=$(mktemp -d -p "$BUILD" fassungen-bench.XXXXXX)
SERVER_PID=""
aufraeumen() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  rm -rf "$ARBEIT"
}
trap aufraeumen EXIT

STUECK=$MEDIEN/fassung_stueck_v1.mp4
if [ ! -s "$STUECK" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -c:v libx264 -preset veryfast \
    -b:v 5000k -maxrate 5000k -bufsize 10000k -g 60 -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2 \
    -movflags +faststart "$STUECK.teil.mp4"
  mv "$STUECK.teil.mp4" "$STUECK"
fi
AUFNAHME=$MEDIEN/fassung_${DAUER_MIN}min_v1.mp4
stuecke_verbinden "$AUFNAHME" "$STUECK" "$DAUER_MIN" "$ARBEIT/liste.txt"

serve_server_starten "$ARBEIT/fieldreel" "$ARBEIT/zugriff.log"
ln "$AUFNAHME" "$SERVER_VIDEOS/Spiel.mp4" 2>/dev/null || cp "$AUFNAHME" "$SERVER_VIDEOS/Spiel.mp4"
QUELLE=$(realpath "$SERVER_VIDEOS/Spiel.mp4")

# durch_die_warteschlange PROFIL: seconds from the request to "fertig", polled
# every 10 ms from one process (a curl per poll would add its own start-up);
# the order is acknowledged and the result removed.
durch_die_warteschlange() {
  python3 - "$SERVER_PORT" "$1" <<'PY'
import json, sys, time, urllib.request
port, profil = sys.argv[1], sys.argv[2]
basis = f"http://127.0.0.1:{port}/api/fassungen"
def post(adresse, koerper):
    anfrage = urllib.request.Request(adresse, data=json.dumps(koerper).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(anfrage) as antwort:
        return json.load(antwort)
anfang = time.monotonic()
auftrag_id = post(basis, {"file": "Spiel.mp4", "profil": profil})["id"]
while True:
    with urllib.request.urlopen(basis) as antwort:
        status = next(a["status"] for a in json.load(antwort)["auftraege"] if a["id"] == auftrag_id)
    if status == "fertig":
        break
    if status == "fehler":
        sys.exit(f"Upload-Fassung {profil} gescheitert")
    time.sleep(0.01)
print(time.monotonic() - anfang)
post(f"{basis}/{auftrag_id}/quittieren", {})
PY
  rm -f "$SERVER_VIDEOS"/Spiel_HD*.mp4
}

# bare ARGUMENTS...: seconds of one ffmpeg run at nice 10.
bare() {
  local anfang ende
  anfang=$(date +%s.%N)
  nice -n 10 ffmpeg -nostdin -v error "$@" >/dev/null
  ende=$(date +%s.%N)
  python3 -c "print($ende - $anfang)"
}

# The two kinds of run alternate, so that a change of load on the machine meets both alike.
P5_QUEUE=() P5_BARE=() P7_QUEUE=() P7_BARE=()
for _ in $(seq "$RUNDEN"); do
  P5_QUEUE+=("$(durch_die_warteschlange p5)")
  P5_BARE+=("$(bare -y -i "$QUELLE" -map 0:v:0 -map '0:a?' -vf scale=-2:720 -c:v libx264 -profile:v high \
    -preset medium -crf 25 -maxrate 3500k -bufsize 7000k -pix_fmt yuv420p -udu_sei 1 -movflags +faststart \
    -c:a aac -b:a 96k -ac 2 -progress pipe:1 -nostats "$ARBEIT/p5.mp4")")
  P7_QUEUE+=("$(durch_die_warteschlange p7)")
  P7_BARE+=("$(bare -y -i "$QUELLE" -map 0:v:0 -map '0:a?' -dn -c copy -movflags +faststart "$ARBEIT/p7.mp4")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

python3 - "$(nproc)" "$DAUER_MIN" "$(median "${P5_QUEUE[@]}")" "$(median "${P5_BARE[@]}")" \
  "$(median "${P7_QUEUE[@]}")" "$(median "${P7_BARE[@]}")" "$(cut -d' ' -f1 /proc/loadavg)" <<'PY'
import sys
kerne, minuten, p5_q, p5_b, p7_q, p7_b, last = sys.argv[1], sys.argv[2], *map(float, sys.argv[3:])
print(f"Last (1 min) am Ende: {last}")
print(f"Kerne: {kerne}, Aufnahme {minuten} min 1080p 30000/1001 fps 5000 kbit/s")
print(f"p5 (kodiert): Warteschlange {p5_q:.2f} s, ffmpeg allein {p5_b:.2f} s, Verhaeltnis {p5_q / p5_b:.3f} (Ziel <= 1.05)")
print(f"p7 (umgepackt): Warteschlange {p7_q:.2f} s, ffmpeg -c copy {p7_b:.2f} s, Verhaeltnis {p7_q / p7_b:.3f} (Ziel <= 1.1)")
PY
