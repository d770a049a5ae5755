#!/bin/bash
# A second start while the first runs: four probes one second apart, then the
# "already running" message with the first one's version; the first one keeps
# serving and ends in order on SIGTERM.
source "$(dirname "$0")/gemeinsam.sh" "$@"

version="$(tr -d '[:space:]' < "$(dirname "$PROGRAMM")/version.txt")"
erstes="$XDG_STATE_HOME/erstes"
zweites="$XDG_STATE_HOME/zweites"

XDG_STATE_HOME="$erstes" "$PROGRAMM" --ohne-fenster > "$ARBEIT/erstes.aus" 2>&1 &
erster=$!
GESTARTET+=("$erster")
warte_auf_server
log1="$(protokoll_von "$erstes")"
vorher=$(grep -c '"GET /api/version HTTP/1.0"' "$log1" || true)

rc=0
XDG_STATE_HOME="$zweites" "$PROGRAMM" --ohne-fenster > "$ARBEIT/zweites.aus" 2>&1 || rc=$?
[ "$rc" -eq 3 ] || fehler "abgelehnter zweiter Start endete mit $rc"
log2="$(protokoll_von "$zweites")"
grep -qF "Start abgebrochen: Fieldreel laeuft bereits (Version $version) auf Port 8000" "$log2" \
  || fehler "Abbruchzeile fehlt: $(cat "$log2")"
grep -qF "Meldung: Fieldreel läuft bereits (Version $version)." "$log2" || fehler "Meldung fehlt"
grep -qF "Bitte das geöffnete Fenster benutzen – es kann hinter anderen Fenstern" "$log2" \
  || fehler "Meldungstext unvollständig"
if grep -qF "Start Server" "$log2"; then fehler "zweiter Start hat einen Server angelegt"; fi

# The first instance saw exactly the four probes (HTTP/1.0, unlike curl); its
# request line may reach the log just after the second process has ended.
for ((i = 0; i < 50; i++)); do
  nachher=$(grep -c '"GET /api/version HTTP/1.0"' "$log1" || true)
  [ $((nachher - vorher)) -ge 4 ] && break
  sleep 0.1
done
[ $((nachher - vorher)) -eq 4 ] || fehler "erwartet 4 Proben, gesehen $((nachher - vorher))"

antwort="$(curl -sf -m 5 -H 'Sec-Fetch-Site: same-origin' http://127.0.0.1:8000/api/version)" \
  || fehler "erste Instanz antwortet nicht mehr"
echo "$antwort" | grep -qF "\"version\":\"$version\"" || fehler "Antwort ohne Version: $antwort"

kill -TERM "$erster"
rc=0
wait "$erster" || rc=$?
[ "$rc" -eq 0 ] || fehler "erste Instanz endete mit $rc"
tail -n 3 "$log1" | grep -qF "Server beendet" || fehler "kein geordnetes Ende: $(tail -n 5 "$log1")"
tail -n 1 "$log1" | grep -qF "Ende" || fehler "letzte Zeile nicht Ende"
echo "ok"
