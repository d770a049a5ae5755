#!/bin/bash
# The real interface in the program's own window under Xvfb with openbox, at
# 1400×900, 1280×720 and 900×600: a driver script added to a copy of the
# program folder walks the screens (library, match, set-up, highlights with a
# finished video, the video playing); at each the page's own check reports
# overlapping, cut-off or raw text, and the window is photographed into
# <build folder>/bilder-fenster/. Any finding fails the test.
# Usage: fenster_bilder.sh <program> <build folder>
MIT_XVFB=1
source "$(dirname "$0")/gemeinsam.sh" "$@"
HIER="$(cd "$(dirname "$0")" && pwd)"
BILDER="$BAUORDNER/bilder-fenster"
mkdir -p "$BILDER"
rm -f "$BILDER"/*.png

openbox > "$ARBEIT/openbox.aus" 2>&1 &
GESTARTET+=("$!")

programm_ordner_anlegen
cp -r "$(dirname "$PROGRAMM")/." "$PROGRAMM_ORDNER/"
cp "$HIER/../ui/seitenpruefung.js" "$HIER/fenster_bilder_treiber.js" "$PROGRAMM_ORDNER/"
sed -i 's#</body>#<script src="seitenpruefung.js"></script><script type="module" src="fenster_bilder_treiber.js"></script></body>#' \
  "$PROGRAMM_ORDNER/index.html"
grep -qF fenster_bilder_treiber.js "$PROGRAMM_ORDNER/index.html" || fehler "Treiber nicht eingebunden"

videos="$HOME/Documents/Fieldreel/Videos"
mkdir -p "$videos"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i testsrc2=size=640x360:rate=25:duration=60 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -c:a aac -b:a 96k -movflags +faststart -shortest \
  "$videos/Testspiel.mp4"

befunde=""
for groesse in 1400x900 1280x720 900x600; do
  rm -f "$PROGRAMM_ORDNER"/weiter-*.txt
  programm_starten
  fenster="$(fenster_abwarten Fieldreel)"
  xdotool windowsize --sync "$fenster" "${groesse%x*}" "${groesse#*x}"
  : > "$PROGRAMM_ORDNER/weiter-los.txt"
  for name in bibliothek spiel einrichten highlights ergebnis; do
    if ! warte_auf_zeile "$LOG" "\"GET /bild?$name" 150; then
      tail -n 20 "$LOG" >&2
      grep -o '"GET /treiberfehler?[^ ]*' "$LOG" | python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.stdin.read()))' >&2 || true
      fehler "$groesse: kein Bild von $name"
    fi
    ffmpeg -hide_banner -loglevel error -y -f x11grab -window_id "$fenster" -i "$DISPLAY" -frames:v 1 \
      "$BILDER/$name-$groesse.png"
    : > "$PROGRAMM_ORDNER/weiter-$name.txt"
  done
  warte_auf_anfrage fertig 30
  befunde+="$(grep -o '"GET /bildfehler?[^ ]*' "$LOG" | sed 's#^"GET /bildfehler?##' |
    python3 -c '
import json, sys, urllib.parse
for zeile in sys.stdin:
    befund = json.loads(urllib.parse.unquote(zeile.strip()))
    for text in befund["fehler"]:
        print(sys.argv[1], befund["name"] + ":", text)' "$groesse")"$'\n'
  fenster_geordnet_beenden "$PROGRAMM_PID" TERM "$LOG"
  : > "$LOG"
done
befunde="$(printf '%s' "$befunde" | sed '/^$/d')"
[ -z "$befunde" ] || fehler "auf dem Bildschirm zu sehen:"$'\n'"$befunde"
echo "ok: $(ls "$BILDER" | wc -l) Bilder in $BILDER"
