#!/bin/bash
# Time of the derived videos through the running program against bare ffmpeg
# runs of the same work, in the same run.
#   - media, made once and kept under the build tree (<build>/bench-medien/):
#     a recording of DAUER_MIN minutes (default 10) of 1080p at 30000/1001 fps
#     and 5000 kbit/s H.264 with AAC sound (copies of one piece joined without
#     re-encoding), and a 3-minute highlight video rendered from it by the
#     program (18 scenes of 10 s)
#   - p5: POST /api/fassungen {"profil": "p5"} until "fertig", against the
#     encode command the queue runs, started bare at nice 10 as the queue
#     starts it (target <= 1.05)
#   - p7: the recording fits p7 and is repacked, against a bare "-c copy"
#     (target <= 1.1)
#   - export: the highlight, given a music companion file, exported with its
#     end card through POST /api/highlights/export until the job is done,
#     against a bare "-c copy" remux of the highlight plus one encode of a 4 s
#     card of the same size, rate and settings (target <= 2); a missed fast
#     join (the video encoded again) costs many times that
# Each kind runs RUNDEN rounds (default 3), the program's run and its bare
# reference back to back (the program first in odd rounds, second in even
# ones); the kinds alternate, so that a change of load on the
# machine meets them alike. Prints each round's pair, the medians of the times
# and, as the figure to read, the median of the rounds' ratios (a pair shares
# the load of its moment, the medians of the two sides need not), and for p5
# the CPU seconds of both sides (equal work shows as 1 however loaded the
# machine is; a wall ratio above it means lost parallelism). Also nproc
# and the load average: the upload versions run at nice 10, so a busy machine
# stretches both sides alike but unevenly from minute to minute.
# Usage: bench/exporte.sh [build folder]   (needs the target serve_server)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
werkzeuge_noetig ffmpeg ffprobe curl python3
serve_server_bauen "$BUILD"
DAUER_MIN=${DAUER_MIN:-10}
RUNDEN=${RUNDEN:-3}
MEDIEN=$BUILD/bench-medien
mkdir -p "$MEDIEN"
server_arbeit_anlegen "$BUILD" exporte-bench

# The piece lasts STUECK_BILDER frames (see bench/gemeinsam.sh), so copies join
# without drift of the sound; its rate is that of a camera recording, so that
# the repack test of p7 sees a real bitrate.
STUECK=$MEDIEN/fassung_stueck_v2.mp4
if [ ! -s "$STUECK" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001,trim=end_frame=$STUECK_BILDER" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000,aformat=channel_layouts=stereo,atrim=end_sample=$STUECK_SAMPLES" \
    -c:v libx264 -preset veryfast -b:v 5000k -maxrate 5000k -bufsize 10000k -g 60 -pix_fmt yuv420p \
    -c:a aac -b:a 96k -movflags +faststart "$STUECK.teil.mp4"
  mv "$STUECK.teil.mp4" "$STUECK"
fi
# A piece lasts STUECK_BILDER * 1001 / 30000 s (21.35 s): enough pieces for at least DAUER_MIN minutes.
STUECKE=$(((DAUER_MIN * 60 * 30000 + 1001 * STUECK_BILDER - 1) / (1001 * STUECK_BILDER)))
AUFNAHME=$MEDIEN/aufnahme_${DAUER_MIN}min_v2.mp4
stuecke_verbinden "$AUFNAHME" "$STUECK" "$STUECKE" "$ARBEIT/liste.txt"

serve_server_starten "$ARBEIT/fieldreel" "$ARBEIT/zugriff.log"
ln "$AUFNAHME" "$SERVER_VIDEOS/Spiel.mp4" 2>/dev/null || cp "$AUFNAHME" "$SERVER_VIDEOS/Spiel.mp4"
QUELLE=$(realpath "$SERVER_VIDEOS/Spiel.mp4")
DATEN=$ARBEIT/fieldreel/entwicklungsdaten
HIGHLIGHTS=$DATEN/Highlights
mkdir -p "$HIGHLIGHTS"

# The highlight video, rendered by the program once.
HIGHLIGHT=$MEDIEN/export_highlight_${DAUER_MIN}min_v2.mp4
if [ ! -s "$HIGHLIGHT" ]; then
  anfrage=$(awk 'BEGIN { for (i = 0; i < 18; i++) m = m (i ? "," : "") sprintf("{\"type\":\"aktion\",\"time\":%d,\"clipStart\":%d,\"clipEnd\":%d}", 5 + i * 32, 5 + i * 32, 15 + i * 32)
                         printf "{\"src\":\"Videos/Spiel.mp4\",\"markers\":[%s]}", m }')
  ergebnis=$(auftrag_abwarten "$(auftrag_senden /api/highlights "$anfrage")")
  cp "$DATEN/$ergebnis" "$HIGHLIGHT.teil.mp4"
  mv "$HIGHLIGHT.teil.mp4" "$HIGHLIGHT"
  rm -f "$DATEN/$ergebnis"
fi

sekunden_seit() { python3 -c "import sys; print(($(date +%s%N) - $1) / 1e9)"; }

# fassung_s PROFIL: seconds from the request to "fertig", polled every 10 ms
# from one process (a curl per poll would add its own start-up), and the CPU
# seconds of the server's children meanwhile (the encode and its probe, counted
# when the server reaps them); the order is acknowledged and the result removed.
fassung_s() {
  python3 - "$SERVER_PORT" "$1" "$SERVER_PID" <<'PY'
import json, os, sys, time, urllib.request
port, profil, server = sys.argv[1], sys.argv[2], sys.argv[3]
def kinder_cpu_s():
    felder = open(f"/proc/{server}/stat").read().rsplit(")", 1)[1].split()
    return (int(felder[13]) + int(felder[14])) / os.sysconf("SC_CLK_TCK")
cpu_anfang = kinder_cpu_s()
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
wand = time.monotonic() - anfang
time.sleep(0.2)  # the worker reaps the encode right after it reported "fertig"
print(wand, kinder_cpu_s() - cpu_anfang)
post(f"{basis}/{auftrag_id}/quittieren", {})
PY
  rm -f "$SERVER_VIDEOS"/Spiel_HD*.mp4
}

# bare_s ARGUMENTS...: seconds and CPU seconds of one ffmpeg run at nice 10.
bare_s() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
anfang = time.monotonic()
subprocess.run(["nice", "-n", "10", "ffmpeg", "-nostdin", "-v", "error", *sys.argv[1:]], stdout=subprocess.DEVNULL,
               check=True)
kinder = resource.getrusage(resource.RUSAGE_CHILDREN)
print(time.monotonic() - anfang, kinder.ru_utime + kinder.ru_stime)
PY
}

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

bilder() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}

# export_s RUNDE: seconds of one export; ends the script when it missed the
# fast join or the result lacks the card's 120 frames.
export_s() {
  local name=Highlight_$1.mp4 start ergebnis wand
  ln "$HIGHLIGHT" "$HIGHLIGHTS/$name" 2>/dev/null || cp "$HIGHLIGHT" "$HIGHLIGHTS/$name"
  begleitdatei "$HIGHLIGHTS/$name"
  start=$(date +%s%N)
  ergebnis=$(auftrag_abwarten "$(auftrag_senden /api/highlights/export "{\"file\":\"$name\"}")")
  wand=$(sekunden_seit "$start")
  grep -q 'Aneinanderhaengen gescheitert' "$ARBEIT/zugriff.log" && { echo "Export ohne schnelles Verbinden" >&2; exit 1; }
  [ "$(bilder "$DATEN/$ergebnis")" = $(($(bilder "$HIGHLIGHT") + 120)) ] ||
    { echo "Export hat $(bilder "$DATEN/$ergebnis") Bilder" >&2; exit 1; }
  rm -f "$DATEN/$ergebnis"
  echo "$wand"
}

# The bare reference of the export: the remux of the highlight and one 4 s card encode.
export_bare_s() {
  ffmpeg -nostdin -v error -y -sseof -1 -i "$HIGHLIGHT" -map 0:v:0 -an -update 1 "$ARBEIT/letztes.png"
  local start
  start=$(date +%s%N)
  ffmpeg -nostdin -v error -y -i "$HIGHLIGHT" -map 0 -c copy -movflags +faststart "$ARBEIT/remux.mp4"
  ffmpeg -nostdin -v error -y -loop 1 -framerate 30000/1001 -i "$ARBEIT/letztes.png" \
    -f lavfi -t 4.004 -i anullsrc=r=48000:cl=stereo \
    -filter_complex "[0:v]scale=1920:1080,setsar=1/1,drawbox=y=ih*0.30:h=ih*0.40:w=iw:color=black@0.72:t=fill,drawtext=text=Musik:fontsize=48:fontcolor=white:x=(w-tw)/2:y=h*0.5-th/2,format=yuv420p,trim=end_frame=120[v]" \
    -map '[v]' -map 1:a "${X264[@]}" "${AAC[@]}" -movflags +faststart "$ARBEIT/karte.mp4"
  sekunden_seit "$start"
}

P5_QUEUE=() P5_BARE=() P5_QUEUE_CPU=() P5_BARE_CPU=() P7_QUEUE=() P7_BARE=() EXPORT=() EXPORT_BARE=()
p5_programm() {
  read -r wand cpu <<<"$(fassung_s p5)"
  P5_QUEUE+=("$wand") P5_QUEUE_CPU+=("$cpu")
}
p5_bloss() {
  read -r wand cpu <<<"$(bare_s -y -i "$QUELLE" -map 0:v:0 -map '0:a?' -vf scale=-2:720 -c:v libx264 \
    -profile:v high -preset medium -crf 25 -maxrate 3500k -bufsize 7000k -pix_fmt yuv420p -udu_sei 1 \
    -movflags +faststart -c:a aac -b:a 96k -ac 2 -progress pipe:1 -nostats "$ARBEIT/p5.mp4")"
  P5_BARE+=("$wand") P5_BARE_CPU+=("$cpu")
}
p7_programm() {
  read -r wand _ <<<"$(fassung_s p7)"
  P7_QUEUE+=("$wand")
}
p7_bloss() {
  read -r wand _ <<<"$(bare_s -y -i "$QUELLE" -map 0:v:0 -map '0:a?' -dn -c copy -movflags +faststart "$ARBEIT/p7.mp4")"
  P7_BARE+=("$wand")
}
export_programm() { EXPORT+=("$(export_s "$runde")"); }
export_bloss() { EXPORT_BARE+=("$(export_bare_s)"); }
# paar PROGRAMM BLOSS: the two back to back, the program first in odd rounds
# and second in even ones, so that neither side always meets a warm machine.
paar() { if ((runde % 2)); then "$1" && "$2"; else "$2" && "$1"; fi; }
for runde in $(seq "$RUNDEN"); do
  paar p5_programm p5_bloss
  paar p7_programm p7_bloss
  paar export_programm export_bloss
done

# Each round's pair as well: on a shared machine the spread tells how far the median can be trusted.
runden_zeile() {
  local art=$1 i
  shift
  local -n q=$1 b=$2
  printf '%s je Runde (Programm/bloss s):' "$art"
  for i in "${!q[@]}"; do printf ' %.2f/%.2f' "${q[$i]}" "${b[$i]}"; done
  echo
}
# verhaeltnis_median PROGRAMM BLOSS: the median of the rounds' ratios.
verhaeltnis_median() {
  local -n q=$1 b=$2
  local i verhaeltnisse=()
  for i in "${!q[@]}"; do verhaeltnisse+=("$(python3 -c "print(${q[$i]} / ${b[$i]})")"); done
  median "${verhaeltnisse[@]}"
}
runden_zeile p5 P5_QUEUE P5_BARE
runden_zeile "p5 CPU-Zeit" P5_QUEUE_CPU P5_BARE_CPU
runden_zeile p7 P7_QUEUE P7_BARE
runden_zeile Export EXPORT EXPORT_BARE
python3 - "$(nproc)" "$DAUER_MIN" "$RUNDEN" "$(cut -d' ' -f1 /proc/loadavg)" \
  "$(median "${P5_QUEUE[@]}")" "$(median "${P5_BARE[@]}")" "$(median "${P7_QUEUE[@]}")" \
  "$(median "${P7_BARE[@]}")" "$(median "${EXPORT[@]}")" "$(median "${EXPORT_BARE[@]}")" \
  "$(verhaeltnis_median P5_QUEUE P5_BARE)" "$(verhaeltnis_median P7_QUEUE P7_BARE)" \
  "$(verhaeltnis_median EXPORT EXPORT_BARE)" "$(verhaeltnis_median P5_QUEUE_CPU P5_BARE_CPU)" <<'PY'
import sys
kerne, minuten, runden, last = sys.argv[1:5]
p5_q, p5_b, p7_q, p7_b, ex, ex_b, p5_v, p7_v, ex_v, p5_cpu_v = map(float, sys.argv[5:])
print(f"Kerne: {kerne}, Last (1 min) am Ende: {last}, Mediane aus {runden} Runden")
print(f"Aufnahme {minuten} min 1080p 30000/1001 fps 5000 kbit/s, Highlight 3 min")
print(f"p5 (kodiert): Warteschlange {p5_q:.2f} s, ffmpeg allein {p5_b:.2f} s, Verhaeltnis {p5_v:.3f} (Ziel <= 1.05)")
print(f"p5 CPU-Zeit Warteschlange / ffmpeg allein: {p5_cpu_v:.3f} (ueber 1: das Programm laesst mehr rechnen)")
print(f"p7 (umgepackt): Warteschlange {p7_q:.2f} s, ffmpeg -c copy {p7_b:.2f} s, Verhaeltnis {p7_v:.3f} (Ziel <= 1.1)")
print(f"Export mit Abspann: {ex:.2f} s, bloss (Umpacken + Abspann) {ex_b:.2f} s, Verhaeltnis {ex_v:.2f} (Ziel <= 2)")
PY
