#!/bin/bash
# The window under Xvfb: it opens and plays an H.264/AAC recording from the
# video folder. The program is copied into a temporary program folder whose
# index.html is a test page; the page plays /Videos/clip.mp4 and, once the
# playback time passes one second, requests /gespielt?t=... (or /fehler?...
# on an error), which the server's request log shows. A screenshot of the
# screen is left in the build tree as fenster_wiedergabe.png.
MIT_XVFB=1
source "$(dirname "$0")/gemeinsam.sh" "$@"

programm_ordner_anlegen
programm_ordner="$PROGRAMM_ORDNER"
cat > "$programm_ordner/index.html" <<'HTML'
<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>Wiedergabetest</title></head>
<body style="margin:0;background:#1d3557;color:#fff;font:24px sans-serif">
<p id="stand">Wiedergabetest: lädt …</p>
<video id="v" src="/Videos/clip.mp4" autoplay playsinline width="640" height="360"></video>
<script>
const v = document.getElementById('v');
const stand = document.getElementById('stand');
let gemeldet = false;
function melden(pfad) {
  if (gemeldet) return;
  gemeldet = true;
  fetch(pfad).catch(() => {});
}
v.addEventListener('timeupdate', () => {
  stand.textContent = 'Wiedergabetest: ' + v.currentTime.toFixed(2) + ' s';
  if (v.currentTime > 1) melden('/gespielt?t=' + v.currentTime.toFixed(3));
});
v.addEventListener('error', () => melden('/fehler?code=' + (v.error ? v.error.code : '?')));
v.play().catch(e => melden('/fehler?play=' + encodeURIComponent(e.name)));
</script>
</body></html>
HTML

videos="$HOME/Documents/Fieldreel/Videos"
mkdir -p "$videos"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 6 -c:v libx264 -pix_fmt yuv420p -profile:v main -c:a aac -movflags +faststart "$videos/clip.mp4"


programm_starten
pid="$PROGRAMM_PID" log="$LOG"

ergebnis=""
for ((i = 0; i < 600; i++)); do
  if [ -f "$log" ] && grep -qE '"GET /(gespielt|fehler)\?' "$log"; then
    ergebnis="$(grep -oE '"GET /(gespielt|fehler)\?[^ ]*' "$log" | head -n 1)"
    break
  fi
  kill -0 "$pid" 2>/dev/null || { cat "$log" "$ARBEIT/aus" >&2 || true; fehler "Programm vorzeitig beendet"; }
  sleep 0.1
done
ffmpeg -hide_banner -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$BAUORDNER/fenster_wiedergabe.png" || true

grep -qF "Start Fenster (webkitgtk)" "$log" || fehler "Fenster nicht gestartet: $(cat "$log")"
[ -n "$ergebnis" ] || { tail -n 40 "$log" >&2; fehler "keine Rückmeldung der Testseite in 60 s"; }
case "$ergebnis" in
  *gespielt*) ;;
  *) tail -n 40 "$log" >&2; fehler "Wiedergabe fehlgeschlagen: $ergebnis" ;;
esac
grep -qF '"GET /Videos/clip.mp4' "$log" || fehler "Video nicht vom Server geholt"

# SIGTERM closes the window like the user would: orderly end.
fenster_geordnet_beenden "$pid" TERM "$log"
echo "ok: $ergebnis"
