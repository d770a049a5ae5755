#!/bin/bash
# A finished highlight from the real window, under Xvfb with openbox: a test
# page calls the bridge's save-as for a missing video, a link out of the
# highlights folder and a name with nothing usable (each refused in German
# before any dialog), then for a real video twice: the save dialog is answered
# by keyboard with a new path (the copy equals the source, no temporary file
# is left) and with Escape (null). Then the real player page plays the video
# the page names, and, told another one while it is open, that one in the same
# window. "Ordner öffnen" of an export selects it in the Export folder (a
# stand-in file manager on a private session bus records ShowItems).
# Usage: fenster_speichern.sh <program> <build folder> <dateimanager_attrappe>
MIT_XVFB=1
source "$(dirname "$0")/gemeinsam.sh" "$@"
ATTRAPPE="$3"

openbox > "$ARBEIT/openbox.aus" 2>&1 &
GESTARTET+=("$!")

dateimanager_attrappe_starten "$ATTRAPPE"

programm_ordner_anlegen
programm_ordner="$PROGRAMM_ORDNER"
# A development run keeps its highlights beside the program folder.
highlights="$ARBEIT/entwicklungsdaten/Highlights"
ziel="$ARBEIT/ziel"
mkdir -p "$highlights/Export" "$ziel"
echo "Export" > "$highlights/Export/Ausschnitt.mp4"
for name in Spiel Zweites; do
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x180:rate=25 -t 3 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p -movflags +faststart "$highlights/$name.mp4"
done
echo "geheim" > "$ARBEIT/geheim.txt"
ln -s "$ARBEIT/geheim.txt" "$highlights/Verweis.mp4"

# The real player page, with an observer that reports what its video plays.
for datei in player.html player.js player.css api.js texte.js; do cp "$(dirname "$PROGRAMM")/$datei" "$programm_ordner/"; done
cat > "$programm_ordner/beobachter.js" <<'JS'
const v = document.getElementById('video');
let gemeldet = false;
v.addEventListener('timeupdate', () => {
  if (gemeldet || v.currentTime < 1) return;
  gemeldet = true;
  fetch('/gespielt?datei=' + encodeURIComponent(new URL(v.currentSrc).pathname));
});
JS
sed -i 's|</body>|<script src="beobachter.js"></script>\n</body>|' "$programm_ordner/player.html"
grep -qF beobachter.js "$programm_ordner/player.html" || fehler "Beobachter nicht in player.html"

cat > "$programm_ordner/index.html" <<'HTML'
<!doctype html><meta charset="utf-8"><title>Speichertest</title>
<body style="margin:0">
<button id="weiter" style="position:fixed;inset:0">weiter</button>
<script>
const api = window.fieldreel.api;
const e = {};
const schritt = async (name, aufruf) => {
  try { e[name] = await aufruf(); } catch (f) { e[name] = 'FEHLER ' + f.message; }
};
(async () => {
  await schritt('ordner_export', () => api.open_highlights_folder('Highlights/Export/../../Ausschnitt.mp4'));
  await schritt('fehlt', () => api.highlight_speichern_unter('Highlights/fehlt.mp4'));
  await schritt('verweis', () => api.highlight_speichern_unter('Highlights/Verweis.mp4'));
  await schritt('ohne_name', () => api.highlight_speichern_unter('Highlights/..'));
  await schritt('ohne_argument', () => api.highlight_speichern_unter());
  await schritt('kopie', () => api.highlight_speichern_unter('Highlights/../../Spiel.mp4'));
  await schritt('abbruch', () => api.highlight_speichern_unter('Highlights/Spiel.mp4'));
  await schritt('spieler', () => api.open_player_window('Highlights/Spiel.mp4'));
  fetch('/ergebnis?' + encodeURIComponent(JSON.stringify(e)));
})();
// The second video, once the test has seen the first play.
document.getElementById('weiter').addEventListener('click', async () => {
  const d = {};
  try { d.anderes = await api.open_player_window('Highlights/Zweites.mp4'); } catch (f) { d.fehler = f.message; }
  fetch('/weiter?' + encodeURIComponent(JSON.stringify(d)));
});
</script>
HTML

programm_starten
pid="$PROGRAMM_PID" log="$LOG"

# The name field holds the suggested name; a whole path typed there saves into its folder.
fenster="$(fenster_abwarten 'Speichern unter')"
xdotool windowactivate --sync "$fenster" key ctrl+a
xdotool type --delay 20 "$ziel/Eltern Kopie.mp4"
sleep 1
dialog_bedienen "Speichern unter" "" Return
dialog_bedienen "Speichern unter" "" Escape

warte_auf_anfrage "ergebnis?" 60
ergebnis="$(anfrage_von ergebnis)"
python3 - "$ergebnis" "$ziel/Eltern Kopie.mp4" <<'PY' || fehler "Ergebnisse der Brücke falsch"
import json, sys, urllib.parse
e = json.loads(urllib.parse.unquote(sys.argv[1]))
erwartet = {
    "ordner_export": None,
    "fehlt": "FEHLER Das Highlight-Video wurde nicht gefunden.",
    "verweis": "FEHLER Das Highlight-Video ist keine gewöhnliche Datei.",
    "ohne_name": "FEHLER Das Highlight-Video wurde nicht gefunden.",
    "ohne_argument": "FEHLER Name der Datei fehlt",
    "kopie": sys.argv[2],
    "abbruch": None,
    "spieler": None,
}
falsch = [f"{k}: {e.get(k)!r} statt {v!r}" for k, v in erwartet.items() if e.get(k) != v]
for zeile in falsch:
    print("FALSCH", zeile, file=sys.stderr)
sys.exit(1 if falsch else 0)
PY
cmp "$highlights/Spiel.mp4" "$ziel/Eltern Kopie.mp4" || fehler "die Kopie gleicht dem Video nicht"
[ "$(stat -c %a "$ziel/Eltern Kopie.mp4")" = 644 ] || fehler "die Kopie ist nicht für alle lesbar"
[ -z "$(ls -A "$ziel" | grep -v '^Eltern Kopie.mp4$')" ] || fehler "Reste am Ziel: $(ls -A "$ziel")"
warte_auf_zeile "$ARBEIT/showitems.txt" "file://$highlights/Export/Ausschnitt.mp4" 10 \
  || fehler "ShowItems falsch: $(cat "$ARBEIT/showitems.txt" 2>/dev/null)"
[ "$(cat "$ARBEIT/geheim.txt")" = geheim ] || fehler "die Datei hinter dem Verweis wurde angefasst"

warte_auf_anfrage "gespielt?datei=%2FHighlights%2FSpiel.mp4" 30
[ "$(fenster_mit_titel 'Fieldreel – Wiedergabe' | wc -l)" = 1 ] || fehler "nicht genau ein Spielerfenster"
haupt="$(fenster_abwarten Fieldreel)"
xdotool windowactivate --sync "$haupt"
xdotool mousemove --window "$haupt" 200 200 click 1
warte_auf_anfrage "weiter?" 20
grep -qF '"GET /weiter?%7B%22anderes%22%3Anull%7D' "$log" || fehler "zweites Video abgelehnt: $(anfrage_von weiter)"
warte_auf_anfrage "gespielt?datei=%2FHighlights%2FZweites.mp4" 30
[ "$(fenster_mit_titel 'Fieldreel – Wiedergabe' | wc -l)" = 1 ] || fehler "das zweite Video öffnete ein weiteres Fenster"

fenster_geordnet_beenden "$pid" TERM "$log"
echo ok
