#!/bin/bash
# Memory of the highlight queue under large render requests: ANZAHL POSTs to
# /api/highlights of GROESSE_MIB each (a valid request for a short recording,
# padded with an unknown key), then wait until every accepted job is done.
# Prints the server's resident memory (VmRSS) before, right after the posts
# (while the jobs wait) and after the queue ran empty, how many posts were
# accepted (202) and turned away (429), and the ratio done/start.
# Targets: while waiting < 300 MiB, done near the start value (done/start <= 1.5).
# curl is told not to send "Expect: 100-continue", which the browser never sends
# and which would make it wait a second per post.
# Usage: bench/warteschlange.sh [build folder]   (needs the target serve_server)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
serve_server_bauen "$BUILD"
ANZAHL=${ANZAHL:-100}
GROESSE_MIB=${GROESSE_MIB:-15}
ARBEIT=$(mktemp -d)
SERVER_PID=""
aufraeumen() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  rm -rf "$ARBEIT"
}
trap aufraeumen EXIT

serve_server_starten "$ARBEIT/fieldreel" "$ARBEIT/zugriff.log"
PORT=$SERVER_PORT
VIDEOS=$SERVER_VIDEOS

ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x180:rate=25:duration=3 -f lavfi -i sine=duration=3 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$VIDEOS/Spiel.mp4"
python3 - "$ARBEIT/anfrage.json" "$GROESSE_MIB" <<'PY'
import json, sys
pfad, mib = sys.argv[1], int(sys.argv[2])
anfrage = {"src": "Videos/Spiel.mp4", "markers": [{"type": "tor", "time": 0.5, "clipStart": 0, "clipEnd": 1}]}
text = json.dumps(anfrage)
polster = "x" * (mib * 1024 * 1024 - len(text) - 16)
anfrage["polster"] = polster
open(pfad, "w").write(json.dumps(anfrage))
PY

rss_mib() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$SERVER_PID/status"; }
START=$(rss_mib)
ANGENOMMEN=0
ABGEWIESEN=0
for _ in $(seq "$ANZAHL"); do
  status=$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' -H 'Expect:' \
    --data-binary "@$ARBEIT/anfrage.json" "http://127.0.0.1:$PORT/api/highlights")
  case "$status" in
    202) ANGENOMMEN=$((ANGENOMMEN + 1)) ;;
    429) ABGEWIESEN=$((ABGEWIESEN + 1)) ;;
    *) echo "unerwartete Antwort $status" >&2; exit 1 ;;
  esac
done
WARTEND=$(rss_mib)

for _ in $(seq 1200); do
  offen=$(curl -s "http://127.0.0.1:$PORT/api/highlights" |
    python3 -c 'import json,sys; print(sum(1 for j in json.load(sys.stdin)["jobs"] if j.get("status") in ("queued", "running")))')
  [ "$offen" = 0 ] && break
  sleep 0.5
done
[ "$offen" = 0 ] || { echo "die Warteschlange lief nicht leer" >&2; exit 1; }
# The worker reports a job done before it frees the job and hands memory back.
sleep 2
FERTIG=$(rss_mib)

echo "Anfragen: $ANZAHL zu $GROESSE_MIB MiB, angenommen $ANGENOMMEN, abgewiesen $ABGEWIESEN"
echo "VmRSS: Start $START MiB, wartend $WARTEND MiB (Ziel < 300), fertig $FERTIG MiB"
awk -v s="$START" -v f="$FERTIG" 'BEGIN {printf "fertig/Start: %.2f (Ziel <= 1.5)\n", f / s}'
