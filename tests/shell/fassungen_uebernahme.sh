#!/bin/bash
# Two copies of the program on the same home folder, each on port 8000 of its
# own network namespace: the first owns the upload-version queue. The second
# shows no orders and refuses every change with 409 andereInstanz; when the
# first ends, the second takes the queue over within about ten seconds (its
# orders appear, a new order is taken and made).
source "$(dirname "$0")/gemeinsam.sh" "$@"

videos="$HOME/Documents/Fieldreel/Videos"
mkdir -p "$videos"
# 1080 lines of H.264 below 5000 kbit/s: p7 repacks it in a moment.
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=frequency=440 \
  -t 2 -c:v libx264 -preset ultrafast -crf 35 -pix_fmt yuv420p -c:a aac "$videos/Spiel.mp4"

# anfrage NETZ METHODE PFAD [KOERPER]: the answer's body, then its status on a
# line of its own, from the copy whose network namespace is that of pid NETZ.
anfrage() {
  local argumente=(-s -m 5 -w '\n%{http_code}' -H 'Host: 127.0.0.1:8000' -H 'Sec-Fetch-Site: same-origin')
  [ "$2" = POST ] && argumente+=(-H 'Content-Type: application/json' --data-binary "${4:-{\}}")
  nsenter -t "$1" -n curl "${argumente[@]}" "http://127.0.0.1:8000$3"
}
koerper() { sed '$d' <<<"$1"; }
status() { tail -n 1 <<<"$1"; }
feld() { python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$(koerper "$1")" "$2"; }
# The status of order $2 in the list of copy $1; empty when it is not listed.
auftrag_status() {
  python3 -c 'import json, sys
print(next((a["status"] for a in json.loads(sys.argv[1])["auftraege"] if a["id"] == sys.argv[2]), ""))' \
    "$(koerper "$(anfrage "$1" GET /api/fassungen)")" "$2"
}
# Waits (at most $3 seconds) until order $2 of copy $1 is "fertig"; false otherwise.
ist_fertig_binnen() {
  local frist=$((SECONDS + $3))
  while [ "$SECONDS" -le "$frist" ]; do
    [ "$(auftrag_status "$1" "$2")" = fertig ] && return 0
    sleep 0.1
  done
  return 1
}
warte_auf_fertig() {
  ist_fertig_binnen "$@" || fehler "Auftrag $2 nicht fertig: $(anfrage "$1" GET /api/fassungen)"
}

XDG_STATE_HOME="$XDG_STATE_HOME/erstes" "$PROGRAMM" --ohne-fenster > "$ARBEIT/erstes.aus" 2>&1 &
erster=$!
GESTARTET+=("$erster")
warte_auf_server
antwort="$(anfrage "$erster" POST /api/fassungen '{"file": "Spiel.mp4", "profil": "p7"}')"
[ "$(status "$antwort")" = 202 ] || fehler "erste Kopie nahm den Auftrag nicht an: $antwort"
alt="$(feld "$antwort" id)"
warte_auf_fertig "$erster" "$alt" 30

unshare -n bash -c 'ip link set lo up && exec "$0" --ohne-fenster' "$PROGRAMM" \
  > "$ARBEIT/zweites.aus" 2>&1 < /dev/null &
zweiter=$!
GESTARTET+=("$zweiter")
# Its network is its own only once unshare has run and the program is in place.
frist=$((SECONDS + 30))
until [ "$(readlink "/proc/$zweiter/exe")" = "$(realpath "$PROGRAMM")" ] &&
  [ "$(status "$(anfrage "$zweiter" GET /api/version)")" = 200 ]; do
  [ "$SECONDS" -le "$frist" ] && kill -0 "$zweiter" 2>/dev/null || fehler "zweite Kopie antwortet nicht: $(cat "$ARBEIT/zweites.aus")"
  sleep 0.1
done
[ "$(readlink "/proc/$erster/ns/net")" != "$(readlink "/proc/$zweiter/ns/net")" ] || fehler "beide im selben Netz"

antwort="$(anfrage "$zweiter" GET /api/fassungen)"
[ "$(status "$antwort")" = 200 ] && [ "$(koerper "$antwort")" = '{"auftraege":[]}' ] \
  || fehler "zweite Kopie zeigt Aufträge: $antwort"
for pfad in /api/fassungen /api/videos/downscale "/api/fassungen/$alt/abbrechen" "/api/fassungen/$alt/quittieren"; do
  antwort="$(anfrage "$zweiter" POST "$pfad" '{"file": "Spiel.mp4", "profil": "p5"}')"
  [ "$(status "$antwort")" = 409 ] && [ "$(feld "$antwort" andereInstanz)" = True ] \
    || fehler "zweite Kopie änderte über $pfad: $antwort"
done
[ "$(auftrag_status "$erster" "$alt")" = fertig ] || fehler "erste Kopie verlor ihren Auftrag"

kill -TERM "$erster"
wait "$erster" || fehler "erste Kopie endete nicht geordnet"
# The second tries again every ten seconds: it owns the queue at the latest one
# try after the end (a bound with room for a busy machine, not a measurement).
ist_fertig_binnen "$zweiter" "$alt" 20 || fehler "zweite Kopie übernahm nicht: $(anfrage "$zweiter" GET /api/fassungen)"
antwort="$(anfrage "$zweiter" POST "/api/fassungen/$alt/quittieren")"
[ "$(status "$antwort")" = 200 ] || fehler "Quittieren nach der Übernahme abgelehnt: $antwort"
antwort="$(anfrage "$zweiter" POST /api/videos/downscale '{"file": "Spiel.mp4"}')"
[ "$(status "$antwort")" = 202 ] || fehler "zweite Kopie nahm nach der Übernahme nichts an: $antwort"
warte_auf_fertig "$zweiter" "$(feld "$antwort" jobId)" 30
echo "ok"
