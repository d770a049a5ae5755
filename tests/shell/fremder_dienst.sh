#!/bin/bash
# Another program on port 8000 (answers 404 to /api/version): the "port busy"
# message, no server, no window.
source "$(dirname "$0")/gemeinsam.sh" "$@"

fremden_dienst_starten

rc=0
"$PROGRAMM" --ohne-fenster > "$ARBEIT/aus" 2>&1 || rc=$?
[ "$rc" -eq 3 ] || fehler "abgelehnter Start endete mit $rc"
log="$(protokoll_von "$XDG_STATE_HOME")"
grep -qF "Start abgebrochen: Port 8000 von einem anderen Programm belegt" "$log" || fehler "Abbruchzeile fehlt: $(cat "$log")"
grep -qF "Meldung: Fieldreel kann nicht starten: Ein anderes Programm benutzt auf diesem Rechner die Verbindung 127.0.0.1:8000, die Fieldreel braucht." "$log" \
  || fehler "Meldung fehlt"
grep -qF "Bitte das andere Programm beenden oder den Rechner neu starten." "$log" || fehler "zweiter Absatz fehlt"
if grep -qF "Start Server" "$log"; then fehler "Server trotz belegtem Port angelegt"; fi
for ((i = 0; i < 50; i++)); do
  proben=$(grep -c '"GET /api/version HTTP/1.0"' "$ARBEIT/fremd.aus" || true)
  [ "$proben" -ge 4 ] && break
  sleep 0.1
done
[ "$proben" -eq 4 ] || fehler "nicht vier Proben: $(cat "$ARBEIT/fremd.aus")"
echo "ok"
