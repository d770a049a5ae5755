#!/bin/bash
# The program under a German environment: HTTP dates stay English and the log's
# own lines keep their fixed format.
source "$(dirname "$0")/gemeinsam.sh" "$@"

LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$PROGRAMM" --ohne-fenster > "$ARBEIT/aus" 2>&1 &
GESTARTET+=("$!")
warte_auf_server
kopf="$(curl -sf -m 5 -D - -o /dev/null -H 'Sec-Fetch-Site: same-origin' http://127.0.0.1:8000/version.txt)" \
  || fehler "version.txt nicht geliefert"
datum="$(printf '%s\n' "$kopf" | tr -d '\r' | grep -i '^Last-Modified:' || true)"
[ -n "$datum" ] || fehler "kein Last-Modified: $kopf"
echo "$datum" | grep -Eq '^[Ll]ast-[Mm]odified: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT$' \
  || fehler "Datum nicht englisch: $datum"
log="$(protokoll_von "$XDG_STATE_HOME")"
grep -Eq '^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\] Start Server ok \(Port 8000\)' "$log" \
  || fehler "Protokollzeile anders: $(cat "$log")"
echo "ok"
