#!/bin/bash
# The window's storage across restarts: a mark the page stores is read back
# by the next start, both with the profile in the data root and with
# Profil/Daten blocked (a read-only bind mount), where the window stays on
# WebKit's own default location, named explicitly.
MIT_XVFB=1
# The read-only mount needs a mount namespace of its own. Where none can be
# made (a root that is no mount point, as in a chroot), the blocked case is
# left out, said so, and the restart case still runs.
if [ -z "${FIELDREEL_TEST_MOUNTRAUM:-}" ]; then
  if unshare -m true 2>/dev/null; then
    exec unshare -m env FIELDREEL_TEST_MOUNTRAUM=1 bash "$0" "$@"
  fi
  FIELDREEL_TEST_MOUNTRAUM=nein
fi
source "$(dirname "$0")/gemeinsam.sh" "$@"

programm_ordner_anlegen
programm_ordner="$PROGRAMM_ORDNER"
cat > "$programm_ordner/index.html" <<'HTML'
<!doctype html><meta charset="utf-8"><title>Profiltest</title>
<script>
const marke = localStorage.getItem('marke');
if (marke === null) {
  localStorage.setItem('marke', 'Tor-7');
  fetch('/gesetzt');
} else {
  fetch('/gelesen?' + encodeURIComponent(marke));
}
</script>
HTML

log="$(protokoll_von "$XDG_STATE_HOME")"

# One start until the page has reported $1; then the orderly end.
ein_start() {
  [ ! -f "$log" ] || : > "$log"
  programm_starten
  warte_auf_anfrage "$1" 60
  fenster_geordnet_beenden "$PROGRAMM_PID" TERM "$log"
}

ein_start gesetzt
ein_start "gelesen?Tor-7"
profil="$HOME/Documents/Fieldreel/Programmdaten/Profil"
[ -d "$profil/Daten" ] || fehler "kein Profil/Daten"

if [ "$FIELDREEL_TEST_MOUNTRAUM" = nein ]; then
  echo "ok (gesperrtes Profil/Daten übersprungen: kein eigener Mount-Namensraum hier)"
  exit 0
fi
rm -rf "$profil" "$XDG_DATA_HOME/fieldreel"
mkdir -p "$profil/Daten"
mount --bind -o ro "$profil/Daten" "$profil/Daten"
ein_start gesetzt
grep -qF "Profil: $profil nicht beschreibbar - bleibe beim alten Ort" "$log" || fehler "keine Zeile zum gesperrten Profil"
ein_start "gelesen?Tor-7"
[ -d "$XDG_DATA_HOME/fieldreel" ] || fehler "der alte Ort wurde nicht benutzt"
umount "$profil/Daten"
echo ok
