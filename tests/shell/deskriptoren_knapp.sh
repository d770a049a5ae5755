#!/bin/bash
# Descriptors: the start raises the soft limit to the hard one; where even the
# hard limit is low, many idle connections (as slowhttptest opens them) leave a
# normal request answered instead of a deaf server, and the shortage is logged
# once.
source "$(dirname "$0")/gemeinsam.sh" "$@"

# 1. A low soft limit under a high hard one is raised at start.
export XDG_STATE_HOME="$ARBEIT/zustand_anheben"
(ulimit -S -n 256 && exec "$PROGRAMM" --ohne-fenster > "$ARBEIT/aus1" 2>&1) &
pid=$!
GESTARTET+=("$pid")
warte_auf_server
read -r _ _ _ weich hart _ < <(grep '^Max open files' "/proc/$pid/limits")
[ "$weich" = "$hart" ] || fehler "weiche Grenze $weich nicht auf die harte $hart angehoben"
kill -TERM "$pid"
wait "$pid" || true

# 2. Hard limit 64: 150 idle connections, then a normal request.
export XDG_STATE_HOME="$ARBEIT/zustand_knapp"
(ulimit -n 64 && exec "$PROGRAMM" --ohne-fenster > "$ARBEIT/aus2" 2>&1) &
pid=$!
GESTARTET+=("$pid")
warte_auf_server
python3 -c '
import socket, sys, time
offen = []
for _ in range(150):
    s = socket.socket(); s.connect(("127.0.0.1", 8000)); s.send(b"GET / HTTP/1.0\r\n"); offen.append(s)
open(sys.argv[1], "w").close()
time.sleep(60)
' "$ARBEIT/leerlauf_bereit" &
GESTARTET+=("$!")
for ((i = 0; i < 100; i++)); do
  [ -e "$ARBEIT/leerlauf_bereit" ] && break
  sleep 0.1
done
[ -e "$ARBEIT/leerlauf_bereit" ] || fehler "Leerlauf-Verbindungen nicht aufgebaut"
antwort="$(curl -s -m 5 -H 'Sec-Fetch-Site: same-origin' http://127.0.0.1:8000/api/version)" \
  || fehler "normale Anfrage neben 150 leeren Verbindungen nicht beantwortet"
grep -qF '"version"' <<<"$antwort" || fehler "Antwort ohne Version: $antwort"
log="$(protokoll_von "$XDG_STATE_HOME")"
meldungen=$(grep -c "Keine Deskriptoren mehr frei" "$log" || true)
[ "$meldungen" -eq 1 ] || fehler "Knappheit $meldungen-mal gemeldet: $(grep "Deskriptoren" "$log" | head -5)"
kill -0 "$pid" 2>/dev/null || fehler "Programm beendet"
echo "ok"
