#!/bin/bash
# Render working folders and the exports' card folders live in the program's
# cache folder: the start-up removes those of ended processes once older than a
# day (and stray settings
# temporaries of ended processes), an orderly end removes the running render's.
source "$(dirname "$0")/gemeinsam.sh" "$@"

cache="$XDG_CACHE_HOME/Fieldreel"
daten="$HOME/Documents/Fieldreel"
videos="$daten/Videos"
mkdir -p "$videos" "$cache"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x180:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 40 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$videos/lang.mp4"

# The id of a process that has ended.
bash -c 'exit 0' &
tot=$!
wait "$tot"
mkdir -p "$cache/highlight_${tot}_alt" "$cache/highlight_${tot}_jung" "$cache/highlight_$$_lebt" \
  "$cache/abspann_${tot}_altxyz" "$cache/abspann_$$_lebtxy"
echo x > "$cache/highlight_${tot}_alt/teil.mp4"
echo x > "$cache/abspann_${tot}_altxyz/letztes.png"
touch -d '2 days ago' "$cache/highlight_${tot}_alt" "$cache/highlight_$$_lebt" "$cache/abspann_${tot}_altxyz" \
  "$cache/abspann_$$_lebtxy"
echo '{}' > "$daten/einstellungen.json.${tot}.neu"
echo '{}' > "$daten/einstellungen.json.$$.neu"

"$PROGRAMM" --ohne-fenster > "$ARBEIT/aus" 2>&1 &
pid=$!
GESTARTET+=("$pid")
warte_auf_server
log="$(protokoll_von "$XDG_STATE_HOME")"
[ ! -e "$cache/highlight_${tot}_alt" ] || fehler "alter Arbeitsordner eines beendeten Prozesses blieb"
[ -d "$cache/highlight_${tot}_jung" ] || fehler "junger Arbeitsordner (Fehlerbefund) wurde entfernt"
[ -d "$cache/highlight_$$_lebt" ] || fehler "Arbeitsordner eines laufenden Prozesses wurde entfernt"
[ ! -e "$cache/abspann_${tot}_altxyz" ] || fehler "alter Abspann-Ordner eines beendeten Prozesses blieb"
[ -d "$cache/abspann_$$_lebtxy" ] || fehler "Abspann-Ordner eines laufenden Prozesses wurde entfernt"
[ ! -e "$daten/einstellungen.json.${tot}.neu" ] || fehler "Einstellungs-Zwischendatei blieb"
[ -f "$daten/einstellungen.json.$$.neu" ] || fehler "Zwischendatei eines laufenden Prozesses wurde entfernt"

anfrage='{"src":"Videos/lang.mp4","settings":{"showLogos":false},
 "markers":[{"type":"anpfiff","time":0.2},{"type":"tor","time":1,"clipStart":1,"clipEnd":38,"team":"home"}]}'
antwort="$(curl -s -m 5 -w '\n%{http_code}' -H 'Host: 127.0.0.1:8000' -H 'Content-Type: application/json' \
  --data-binary "$anfrage" http://127.0.0.1:8000/api/highlights)" || fehler "POST /api/highlights gescheitert"
[ "$(tail -n 1 <<<"$antwort")" = 202 ] || fehler "Auftrag nicht angenommen: $antwort"

eigener=""
for ((i = 0; i < 200; i++)); do
  eigener="$(find "$cache" -maxdepth 1 -name "highlight_${pid}_*" -print -quit)"
  [ -n "$eigener" ] && [ -n "$(ls -A "$eigener")" ] && break
  sleep 0.05
done
[ -n "$eigener" ] || fehler "kein Arbeitsordner im Cache-Ordner: $(ls -la "$cache" /tmp | head -40)"

kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 0 ] || fehler "Programm endete mit $rc"
tail -n 1 "$log" | grep -qF "Ende" || fehler "kein geordnetes Ende: $(tail -n 5 "$log")"
[ ! -e "$eigener" ] || fehler "Arbeitsordner des laufenden Auftrags blieb nach dem Ende: $(ls -la "$eigener")"
echo "ok"
