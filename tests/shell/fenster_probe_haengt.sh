#!/bin/bash
# A light probe that never finishes does not hold up the window: with a
# sleeping fake ffmpeg in the program folder, video_aufloesung gives null
# once its limit has passed, while a bridge call made after it has long
# been answered.
MIT_XVFB=1
source "$(dirname "$0")/gemeinsam.sh" "$@"

programm_ordner_anlegen
programm_ordner="$PROGRAMM_ORDNER"
mkdir -p "$programm_ordner/ffmpeg"
printf '#!/bin/sh\nexec sleep 600\n' > "$programm_ordner/ffmpeg/ffmpeg"
chmod +x "$programm_ordner/ffmpeg/ffmpeg"
echo "kein echtes Video" > "$ARBEIT/clip.mp4"
cat > "$programm_ordner/index.html" <<HTML
<!doctype html><meta charset="utf-8"><title>Probetest</title>
<script>
const api = window.fieldreel.api;
api.video_aufloesung('$ARBEIT/clip.mp4').then(
  (ergebnis) => fetch('/probe?' + encodeURIComponent(JSON.stringify(ergebnis))),
  (fehler) => fetch('/probe?FEHLER'));
api.alte_installation().then(() => fetch('/anderer_aufruf'));
</script>
HTML

programm_starten
pid="$PROGRAMM_PID" log="$LOG"

warte_auf_anfrage "probe?" 60
grep -qF '"GET /probe?null' "$log" || fehler "Probe nicht null: $(grep -oE '/probe\?[^ ]*' "$log")"
anderer="$(grep -nF '"GET /anderer_aufruf' "$log" | cut -d: -f1)"
probe="$(grep -nF '"GET /probe?' "$log" | cut -d: -f1)"
[ -n "$anderer" ] && [ "$anderer" -lt "$probe" ] || fehler "der andere Aufruf wartete auf die Probe"
grep -qF "$programm_ordner/ffmpeg/ffmpeg" "$log" || fehler "die Probe lief nicht mit dem ffmpeg des Programmordners"
fenster_geordnet_beenden "$pid" TERM "$log"
echo ok
