#!/bin/bash
# The window's bridge from outside, under Xvfb with openbox: a test page calls
# the methods of window.fieldreel.api and reports their results, which are
# compared with a table. A fake xdg-open first on PATH records its arguments
# and starts "sleep 600"; a private session bus carries a stand-in file
# manager that records ShowItems. The guard: a clicked link to another address
# goes to xdg-open while the page stays, and an iframe from 127.0.0.2 is never
# requested. The dialogs are answered by keyboard; the player window closed by
# hand makes room for a new one. Usage: fenster_api.sh <program> <build folder> <dateimanager_attrappe>
MIT_XVFB=1
source "$(dirname "$0")/gemeinsam.sh" "$@"
ATTRAPPE="$3"

openbox > "$ARBEIT/openbox.aus" 2>&1 &
GESTARTET+=("$!")

mkdir -p "$ARBEIT/bin"
cat > "$ARBEIT/bin/xdg-open" <<SKRIPT
#!/bin/sh
printf '%s\n' "\$*" >> "$ARBEIT/xdg.txt"
sleep 600 &
echo \$! >> "$ARBEIT/schlaefer.txt"
SKRIPT
chmod +x "$ARBEIT/bin/xdg-open"
export PATH="$ARBEIT/bin:$PATH"

dateimanager_attrappe_starten "$ATTRAPPE"

mkdir -p "$ARBEIT/fremd"
echo '<p>fremd</p>' > "$ARBEIT/fremd/rahmen.html"
python3 -m http.server 8000 --bind 127.0.0.2 --directory "$ARBEIT/fremd" > "$ARBEIT/fremd.aus" 2>&1 &
GESTARTET+=("$!")

daten="$HOME/Documents/Fieldreel"
mkdir -p "$daten/Videos"
clip="$daten/Videos/gross.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i color=size=1920x1080:rate=25 -t 0.2 -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p "$clip"
echo "kein Video" > "$daten/Videos/notiz.txt"
mkfifo "$daten/Videos/fifo.mp4"
# A folder holding exactly two videos, one named in capitals as cameras do.
zwei="$ARBEIT/zwei"
mkdir -p "$zwei"
cp "$clip" "$zwei/a.mp4"
cp "$clip" "$zwei/B.MOV"

programm_ordner_anlegen
# The consent form's template, as it ships beside the program.
cp "$(dirname "$PROGRAMM")/vordruck_elternbogen.html" "$PROGRAMM_ORDNER/"
programm_ordner="$PROGRAMM_ORDNER"
cat > "$programm_ordner/player.html" <<'HTML'
<!doctype html><meta charset="utf-8"><title>Spieler</title>
<script>
const melden = () => fetch('/spieler?w=' + innerWidth + '&h=' + innerHeight + '&api=' +
                           Object.keys(window.fieldreel.api).join(',') + '&marke=' + localStorage.getItem('marke'));
addEventListener('resize', melden);
addEventListener('load', melden);
// The page's own full screen, on a real click.
addEventListener('click', () => document.documentElement.requestFullscreen());
</script>
HTML
cat > "$programm_ordner/index.html" <<HTML
<!doctype html><meta charset="utf-8"><title>Brückentest</title>
<body style="margin:0">
<a id="weg" href="http://example.invalid/seite"
   style="position:fixed;inset:0;display:block;background:#1d3557">weg</a>
<iframe src="http://127.0.0.2:8000/rahmen.html" width="10" height="10"></iframe>
<script>
addEventListener('pagehide', () => navigator.sendBeacon('/verlassen'));
const api = window.fieldreel.api;
// After the click on the link: the dialogs, which the test answers by keyboard.
// After the second click (the player window closed by hand): a new one, not in full screen.
let klicks = 0;
document.getElementById('weg').addEventListener('click', async () => {
  const d = {};
  if (++klicks === 3) {
    // The page's own full screen shows in the flag: the toggle leaves it.
    try { d.eigen = await api.toggle_player_fullscreen(); } catch (f) { d.fehler = f.message; }
    fetch('/eigen?' + encodeURIComponent(JSON.stringify(d)));
    return;
  }
  if (klicks === 2) {
    try {
      d.auf = await api.open_player_window();
      d.vollbild = await api.toggle_player_fullscreen();
      d.zurueck = await api.toggle_player_fullscreen();
    } catch (f) { d.fehler = f.message; }
    fetch('/neu?' + encodeURIComponent(JSON.stringify(d)));
    return;
  }
  try {
    d.datei = await api.pick_video_file();
    d.abbruch = await api.pick_video_file();
    d.ordner = await api.pick_ordner('nicht gezeigt');
    d.liste = await api.pick_video_files();
  } catch (f) { d.fehler = f.message; }
  fetch('/dialoge?' + encodeURIComponent(JSON.stringify(d)));
});
const schlafen = (ms) => new Promise((fertig) => setTimeout(fertig, ms));
(async () => {
  const e = {};
  const schritt = async (name, aufruf) => {
    try { e[name] = await aufruf(); } catch (f) { e[name] = 'FEHLER ' + f.message; }
  };
  await schritt('alte_installation', () => api.alte_installation());
  await schritt('alte_installation_gefragt', () => api.alte_installation_gefragt());
  await schritt('alte_installation_entfernen', () => api.alte_installation_entfernen());
  await schritt('oeffne_store', () => api.oeffne_store());
  await schritt('oeffne_handbuch', () => api.oeffne_handbuch());
  await schritt('oeffne_kurzreferenz', () => api.oeffne_kurzreferenz());
  await schritt('oeffne_analysen', () => api.oeffne_analysen());
  await schritt('oeffne_webseite', () => api.oeffne_webseite());
  await schritt('open_videos_folder', () => api.open_videos_folder());
  // No form written yet: nothing to open. Then the server writes one and the window opens it.
  await schritt('vordruck_ohne', () => api.oeffne_vordruck());
  await schritt('vordruck_geschrieben', async () => (await fetch('/api/vordruck/elternbogen', {
    method: 'POST', headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({felder: {team_name: 'U11'}})})).status);
  await schritt('vordruck_mit', () => api.oeffne_vordruck());
  await schritt('open_highlights_folder', () => api.open_highlights_folder('Highlights/../../x.mp4'));
  await schritt('video_gross', () => api.video_aufloesung('$clip'));
  await schritt('video_text', () => api.video_aufloesung('$daten/Videos/notiz.txt'));
  await schritt('video_fifo', () => api.video_aufloesung('$daten/Videos/fifo.mp4'));
  await schritt('unbekannt', () => window.webkit.messageHandlers.fieldreel.postMessage({methode: 'gibtsnicht', argumente: []}));
  // The player page reads the main page's storage: one web context for both.
  localStorage.setItem('marke', 'Tor-12');
  await schritt('ohne_spieler', () => api.toggle_player_fullscreen());
  await schritt('spieler_auf', () => api.open_player_window());
  await schritt('spieler_nochmal', () => api.open_player_window());
  await schlafen(1500);
  await schritt('vollbild_an', () => api.toggle_player_fullscreen());
  await schlafen(1500);
  await schritt('vollbild_aus', () => api.toggle_player_fullscreen());
  fetch('/ergebnis?' + encodeURIComponent(JSON.stringify(e)));
})();
</script>
HTML

programm_starten
pid="$PROGRAMM_PID" log="$LOG"

warte_auf_anfrage "ergebnis?" 60
ergebnis="$(anfrage_von ergebnis)"
python3 - "$ergebnis" "$(stat -c %s "$clip")" <<'PY' || fehler "Ergebnisse der Brücke falsch"
import json, sys, urllib.parse
e = json.loads(urllib.parse.unquote(sys.argv[1]))
erwartet = {
    "alte_installation": {"gefunden": False, "version": "", "gefragt": True},
    "alte_installation_gefragt": True,
    "alte_installation_entfernen": False,
    "oeffne_store": False,
    "oeffne_handbuch": None, "oeffne_kurzreferenz": None, "oeffne_analysen": None, "oeffne_webseite": None,
    "open_videos_folder": None, "open_highlights_folder": None,
    "vordruck_ohne": False, "vordruck_geschrieben": 200, "vordruck_mit": True,
    "video_text": None, "video_fifo": None,
    "unbekannt": "FEHLER Unbekannte Methode: gibtsnicht",
    "ohne_spieler": False, "spieler_auf": None, "spieler_nochmal": None,
    "vollbild_an": True, "vollbild_aus": False,
}
falsch = [f"{k}: {e.get(k)!r} statt {v!r}" for k, v in erwartet.items() if e.get(k) != v]
gross = e.get("video_gross") or {}
if (gross.get("breite"), gross.get("hoehe"), gross.get("bytes")) != (1920, 1080, int(sys.argv[2])) or len(gross.get("mtime", "")) != 19:
    falsch.append(f"video_gross: {gross!r}")
for zeile in falsch:
    print("FALSCH", zeile, file=sys.stderr)
sys.exit(1 if falsch else 0)
PY

grep -qF '"GET /spieler?w=1600&h=1000&api=toggle_player_fullscreen&marke=Tor-12' "$log" \
  || fehler "Spielerfenster nicht bildschirmfüllend: $(grep -oE '/spieler\?[^ ]*' "$log" | tr '\n' ' ')"
[ "$(fenster_mit_titel 'Fieldreel – Wiedergabe' | wc -l)" = 1 ] || fehler "nicht genau ein Spielerfenster"
grep -qF "Store nicht geoeffnet: kein Microsoft Store unter Linux" "$log" || fehler "Store-Zeile fehlt"
grep -qF "storeAlteInstallationGefragt\": \"$(date +%F)" "$daten/einstellungen.json" || fehler "Datum der Frage nicht gespeichert"

for erwartet in https://fieldreel.de/handbuch https://fieldreel.de/kurzreferenz https://fieldreel.de/analysen \
                https://fieldreel.de "$daten/Videos"; do
  grep -qxF -- "$erwartet" "$ARBEIT/xdg.txt" || fehler "xdg-open ohne $erwartet: $(cat "$ARBEIT/xdg.txt")"
done
# The form written through the server's route (a development run keeps its forms beside the
# program folder), opened last: its start may still be on its way.
warte_auf_zeile "$ARBEIT/xdg.txt" "$ARBEIT/entwicklungsdaten/Vordrucke/Elternbogen_U11_2026-10.html" 10 \
  || fehler "Vordruck nicht an xdg-open: $(cat "$ARBEIT/xdg.txt")"
# A development run keeps its highlights beside the program folder.
warte_auf_zeile "$ARBEIT/showitems.txt" "file://$ARBEIT/entwicklungsdaten/Highlights/x.mp4" 10 \
  || fehler "ShowItems falsch: $(cat "$ARBEIT/showitems.txt" 2>/dev/null)"

# The guard: a real click on the link that fills the page, with the main
# window raised above the player window.
haupt="$(fenster_abwarten Fieldreel)"
xdotool windowactivate --sync "$haupt"
xdotool mousemove --window "$haupt" 300 300 click 1
warte_auf_zeile "$ARBEIT/xdg.txt" "http://example.invalid/seite" 10 || fehler "Link nicht an xdg-open"
grep -qF '/verlassen' "$log" && fehler "die Ansicht hat die Oberfläche verlassen"
grep -qF 'GET' "$ARBEIT/fremd.aus" && fehler "fremder Rahmen angefragt: $(cat "$ARBEIT/fremd.aus")"

dialog_bedienen "Video wählen" "$clip" Return
dialog_bedienen "Video wählen" "" Escape
dialog_bedienen "Ordner wählen" "$daten/Videos" Return
# Two files: the location entry takes one path, so it opens the folder that
# holds exactly the two videos, whose list then gets every row selected.
fenster="$(fenster_abwarten 'Videos wählen')"
xdotool windowactivate --sync "$fenster" key ctrl+l
xdotool type --delay 20 "$zwei/"
# Enter after GTK's completion of the typed path has settled opens the folder.
sleep 1
xdotool key Return
sleep 1
dialog_bedienen "Videos wählen" "" ctrl+a Return
warte_auf_anfrage "dialoge?" 20
dialoge="$(anfrage_von dialoge)"
python3 - "$dialoge" "$clip" "$daten/Videos" "$zwei" <<'PY' || fehler "Dialoge falsch"
import json, sys, urllib.parse
d = json.loads(urllib.parse.unquote(sys.argv[1]))
erwartet = {"datei": sys.argv[2], "abbruch": None, "ordner": sys.argv[3],
            "liste": [sys.argv[4] + "/B.MOV", sys.argv[4] + "/a.mp4"]}
if isinstance(d.get("liste"), list):
    d["liste"] = sorted(d["liste"])
if d != erwartet:
    print("FALSCH", d, "statt", erwartet, file=sys.stderr)
    sys.exit(1)
PY

# The player window closed by hand (openbox closes the active window on
# Alt+F4); the next open gives a new one with the flag false.
spieler="$(fenster_abwarten 'Fieldreel – Wiedergabe')"
xdotool windowactivate --sync "$spieler" key alt+F4
for ((i = 0; i < 100; i++)); do
  [ -n "$(fenster_mit_titel 'Fieldreel – Wiedergabe')" ] || break
  sleep 0.1
done
[ -z "$(fenster_mit_titel 'Fieldreel – Wiedergabe')" ] || fehler "Spielerfenster nicht geschlossen"
xdotool windowactivate --sync "$haupt"
xdotool mousemove --window "$haupt" 300 300 click 1
warte_auf_anfrage "neu?" 20
neu="$(anfrage_von neu)"
python3 -c 'import json, sys, urllib.parse; sys.exit(json.loads(urllib.parse.unquote(sys.argv[1])) != {"auf": None, "vollbild": True, "zurueck": False})' "$neu" \
  || fehler "neues Spielerfenster falsch: $neu"
[ "$(fenster_mit_titel 'Fieldreel – Wiedergabe' | wc -l)" = 1 ] || fehler "kein neues Spielerfenster"

# A click into the player page asks for the page's own full screen.
vorher="$(grep -cF '"GET /spieler?w=1600&h=1000' "$log")"
spieler="$(fenster_abwarten 'Fieldreel – Wiedergabe')"
xdotool windowactivate --sync "$spieler"
xdotool mousemove --window "$spieler" 200 200 click 1
for ((i = 0; i < 100; i++)); do
  [ "$(grep -cF '"GET /spieler?w=1600&h=1000' "$log")" -gt "$vorher" ] && break
  sleep 0.1
done
[ "$(grep -cF '"GET /spieler?w=1600&h=1000' "$log")" -gt "$vorher" ] || fehler "die Seite kam nicht in den Vollbildmodus"
xdotool windowactivate --sync "$haupt"
xdotool mousemove --window "$haupt" 300 300 click 1
warte_auf_anfrage "eigen?" 20
grep -qF '"GET /eigen?%7B%22eigen%22%3Afalse%7D' "$log" || fehler "Vollbild der Seite nicht im Merker: $(grep -oE '/eigen\?[^ ]*' "$log")"

# The main window closed as a user does, with the player window open: the
# player window goes with it and the program ends in order.
[ "$(fenster_mit_titel 'Fieldreel – Wiedergabe' | wc -l)" = 1 ] || fehler "kein Spielerfenster vor dem Schließen"
xdotool windowactivate --sync "$haupt" key alt+F4
fenster_ende_pruefen "$pid" "Hauptfenster geschlossen" "$log"
[ -z "$(fenster_mit_titel 'Fieldreel – Wiedergabe')" ] || fehler "Spielerfenster blieb offen"
while read -r schlaefer; do
  kill -0 "$schlaefer" 2>/dev/null || fehler "das über xdg-open gestartete Programm endete mit Fieldreel"
  kill "$schlaefer"
done < "$ARBEIT/schlaefer.txt"

# The store channel: "gefragt" follows the date that alte_installation_gefragt
# stores (the direct channel above answered true before any date was stored).
printf '{"version": "%s", "kanal": "store"}\n' "$(cat "$programm_ordner/version.txt")" > "$programm_ordner/build_info.json"
python3 - "$daten/einstellungen.json" <<'PY'
import json, sys
einstellungen = json.load(open(sys.argv[1]))
del einstellungen["storeAlteInstallationGefragt"]
json.dump(einstellungen, open(sys.argv[1], "w"))
PY
cat > "$programm_ordner/index.html" <<'HTML'
<!doctype html><meta charset="utf-8"><title>Store</title>
<script>
(async () => {
  const api = window.fieldreel.api, e = {};
  try {
    e.vorher = await api.alte_installation();
    e.gefragt = await api.alte_installation_gefragt();
    e.nachher = await api.alte_installation();
  } catch (f) { e.fehler = f.message; }
  fetch('/store?' + encodeURIComponent(JSON.stringify(e)));
})();
</script>
HTML
programm_starten
pid="$PROGRAMM_PID" LOG="$daten/Programmdaten/Protokoll/protokoll.txt" log="$daten/Programmdaten/Protokoll/protokoll.txt"
warte_auf_anfrage "store?" 60
grep -qF "] Kanal store" "$log" || fehler "nicht im Store-Kanal: $(grep -F Kanal "$log")"
store="$(anfrage_von store)"
python3 -c '
import json, sys, urllib.parse
e = json.loads(urllib.parse.unquote(sys.argv[1]))
ohne = {"gefunden": False, "version": ""}
sys.exit(e != {"vorher": {**ohne, "gefragt": False}, "gefragt": True, "nachher": {**ohne, "gefragt": True}})' "$store" \
  || fehler "alte_installation im Store-Kanal falsch: $store"
grep -qF "storeAlteInstallationGefragt\": \"$(date +%F)" "$daten/einstellungen.json" || fehler "Datum der Frage im Store-Kanal nicht gespeichert"
fenster_geordnet_beenden "$pid" TERM "$log"
echo ok
