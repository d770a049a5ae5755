#!/bin/bash
# Checks the Debian package of scripts/package.sh as a coach's machine would see it.
#   scripts/package_test.sh [paket.deb]     (as root; default build/pakete/fieldreel_*.deb)
#
# 1. The files: the layout under /opt/fieldreel, the launcher, the desktop entry
#    (desktop-file-validate), the metainfo (appstreamcli validate), the icons, the
#    dependencies; lintian reports no error.
# 2. A fresh Debian 12 (debootstrap --variant=minbase bookworm, cached in
#    $FIELDREEL_PAKET_CACHE, default /var/tmp/fieldreel-paket; every run starts from an
#    untouched copy): apt-get installs an older build of the package and pulls in what it
#    needs; "fieldreel --ohne-fenster" run by a normal user serves the page on
#    127.0.0.1:8000 and makes the data folders in that user's home; installing the package
#    over it keeps the data, and so does apt-get remove.
# The program runs in a private network namespace, so port 8000 of this machine is free
# for others. Scratch roots are removed at the end (FIELDREEL_PAKET_BEHALTEN=1 keeps them).
set -euo pipefail
cd "$(dirname "$0")/.."

paket="${1:-$(ls build/pakete/fieldreel_*.deb 2>/dev/null | head -n 1)}"
[ -f "$paket" ] || { echo "kein Paket: erst scripts/package.sh"; exit 2; }
paket="$(realpath "$paket")"
[ "$(id -u)" -eq 0 ] || { echo "braucht root (debootstrap, chroot, unshare)"; exit 2; }
scripts/pakete_installieren.sh scripts/pakete_paket.txt

beginn=$(date +%s)
cache="${FIELDREEL_PAKET_CACHE:-/var/tmp/fieldreel-paket}"
arbeit="$(mktemp -d "${TMPDIR:-/tmp}/paket_test.XXXXXX")"
wurzel="$cache/lauf"
aufraeumen() {
  local m
  for m in dev/pts dev sys proc; do umount -l "$wurzel/$m" 2>/dev/null || true; done
  if [ -z "${FIELDREEL_PAKET_BEHALTEN:-}" ]; then rm -rf "$wurzel" "$arbeit"; fi
}
trap aufraeumen EXIT

fehler() {
  echo "FEHLER: $*" >&2
  exit 1
}
schritt() { echo "== $*"; }

schritt "Dateien von $(basename "$paket")"
inhalt="$arbeit/inhalt"
dpkg-deb -x "$paket" "$inhalt"
name="$(dpkg-deb -f "$paket" Package)"
version="$(dpkg-deb -f "$paket" Version)"
for datei in opt/fieldreel/fieldreel opt/fieldreel/index.html opt/fieldreel/version.txt \
             opt/fieldreel/build_info.json opt/fieldreel/.gepackt opt/fieldreel/schrift/dejavu-sans-condensed-bold.ttf \
             usr/share/applications/fieldreel.desktop usr/share/icons/hicolor/scalable/apps/fieldreel.svg \
             usr/share/doc/fieldreel/copyright usr/share/doc/fieldreel/changelog.gz; do
  [ -e "$inhalt/$datei" ] || fehler "im Paket fehlt /$datei"
done
[ "$(readlink "$inhalt/usr/bin/fieldreel")" = /opt/fieldreel/fieldreel ] || fehler "/usr/bin/fieldreel zeigt nicht auf /opt/fieldreel/fieldreel"
[ "$(cat "$inhalt/opt/fieldreel/version.txt")" = "$version" ] || fehler "version.txt ist nicht die Paketversion $version"
for groesse in 48 128 256; do
  png="$inhalt/usr/share/icons/hicolor/${groesse}x${groesse}/apps/fieldreel.png"
  file "$png" | grep -q "PNG image data, $groesse x $groesse," || fehler "Symbol ${groesse}px: $(file "$png")"
done
eintrag="$inhalt/usr/share/applications/fieldreel.desktop"
desktop-file-validate "$eintrag" || fehler "desktop-file-validate lehnt den Eintrag ab"
for feld in "Name=Fieldreel" "Categories=AudioVideo;Video;AudioVideoEditing;" "StartupWMClass=Fieldreel" "Icon=fieldreel"; do
  grep -qxF "$feld" "$eintrag" || fehler "im Eintrag fehlt $feld"
done
metainfo=("$inhalt"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" || fehler "appstreamcli lehnt die Metainfo ab"
abhaengig="$(dpkg-deb -f "$paket" Depends)"
echo "Depends: $abhaengig"
for noetig in ffmpeg fonts-dejavu-core gstreamer1.0-libav gstreamer1.0-plugins-good libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do
  grep -qE "(^|, )$noetig( |,|\$)" <<<"$abhaengig" || fehler "Depends ohne $noetig"
done
for nie in build-essential cmake libgtest-dev lintian xvfb; do
  grep -qE "(^|, )$nie( |,|\$)" <<<"$abhaengig" && fehler "Depends mit $nie (nur zum Bauen oder Prüfen)"
done
lintian "$paket" 2>/dev/null | tee "$arbeit/lintian.txt"
grep -q '^E: ' "$arbeit/lintian.txt" && fehler "lintian meldet Fehler"

schritt "Frisches Debian 12 in $cache"
mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list)
mkdir -p "$cache"
if [ ! -x "$cache/base/bin/bash" ]; then
  echo "debootstrap (einmal) ..."
  rm -rf "$cache/base"
  debootstrap --variant=minbase bookworm "$cache/base" "$mirror" >"$cache/debootstrap.log" 2>&1 \
    || fehler "debootstrap gescheitert, siehe $cache/debootstrap.log"
fi
rm -rf "$wurzel"
cp -a "$cache/base" "$wurzel"
# apt inside reaches the same registry as this machine: its sources, its client settings
# and, for a workplace that reaches it through its own certificate authority, its CA files.
cp -a /etc/apt/sources.list.d/. "$wurzel/etc/apt/sources.list.d/" 2>/dev/null || true
if [ -f /etc/apt/sources.list ]; then cp /etc/apt/sources.list "$wurzel/etc/apt/"; else rm -f "$wurzel/etc/apt/sources.list"; fi
cp -a /etc/apt/apt.conf.d/. "$wurzel/etc/apt/apt.conf.d/" 2>/dev/null || true
cp /etc/resolv.conf "$wurzel/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$wurzel/usr/local/share/ca-certificates"
cp -a /usr/local/share/ca-certificates/. "$wurzel/usr/local/share/ca-certificates/" 2>/dev/null || true
mount -t proc proc "$wurzel/proc"
mount --rbind /sys "$wurzel/sys"
mount --rbind /dev "$wurzel/dev"

im_system() {
  chroot "$wurzel" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# An older build of the same package, so that installing this one is an upgrade.
alt="$arbeit/alt"
dpkg-deb -R "$paket" "$alt"
sed -i "s/^Version: .*/Version: 0.0.1/" "$alt/DEBIAN/control"
echo "0.0.1" > "$alt/opt/fieldreel/version.txt"
sed -i 's/"version": *"[^"]*"/"version": "0.0.1"/' "$alt/opt/fieldreel/build_info.json"
(cd "$alt/DEBIAN" && find .. -path ../DEBIAN -prune -o -type f -print | sed 's|^\.\./||' | sort \
  | (cd .. && xargs md5sum) > md5sums)
dpkg-deb --root-owner-group -b "$alt" "$wurzel/tmp/${name}_0.0.1_alt.deb" >/dev/null
cp "$paket" "$wurzel/tmp/"

schritt "apt-get install der älteren Fassung"
im_system apt-get update -qq
im_system apt-get install -y -qq --no-install-recommends "/tmp/${name}_0.0.1_alt.deb" >"$arbeit/apt_alt.txt" 2>&1 \
  || { tail -n 30 "$arbeit/apt_alt.txt"; fehler "apt-get install scheiterte"; }
im_system useradd -m -s /bin/bash trainer

# Starts fieldreel --ohne-fenster as the user trainer in a private network namespace,
# checks the page and the version answer ($1: the expected version), then ends it.
als_trainer_pruefen() {
  unshare -n bash -s "$wurzel" "$1" "$arbeit" <<'LAUF'
set -euo pipefail
wurzel="$1" erwartet="$2" arbeit="$3"
ip link set lo up
chroot --userspec=trainer:trainer "$wurzel" /usr/bin/env -i HOME=/home/trainer USER=trainer \
  PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 fieldreel --ohne-fenster >"$arbeit/programm.txt" 2>&1 &
pid=$!
for ((i = 0; i < 300; i++)); do
  antwort="$(curl -sf -m 2 -H 'Sec-Fetch-Site: same-origin' http://127.0.0.1:8000/api/version 2>/dev/null)" && break
  kill -0 "$pid" 2>/dev/null || { cat "$arbeit/programm.txt"; echo "FEHLER: das Programm endete"; exit 1; }
  sleep 0.1
done
echo "api/version: ${antwort:-keine Antwort}"
grep -qF "\"version\":\"$erwartet\"" <<<"$antwort" || { echo "FEHLER: nicht Version $erwartet"; exit 1; }
grep -qF '"frozen":true' <<<"$antwort" || { echo "FEHLER: nicht die gepackte Fassung"; exit 1; }
# The page comes stamped with the version; its scripts come as the package has them.
curl -sf -m 5 -o "$arbeit/seite.html" http://127.0.0.1:8000/index.html || { echo "FEHLER: keine Seite"; exit 1; }
grep -qF '<title>Fieldreel</title>' "$arbeit/seite.html" || { echo "FEHLER: die Seite ist nicht die Oberfläche"; exit 1; }
curl -sf -m 5 -o "$arbeit/index.js" http://127.0.0.1:8000/index.js || { echo "FEHLER: kein index.js"; exit 1; }
cmp -s "$arbeit/index.js" "$wurzel/opt/fieldreel/index.js" || { echo "FEHLER: index.js ist nicht die des Pakets"; exit 1; }
echo "Seite: $(wc -c < "$arbeit/seite.html") Bytes, index.js wie im Paket"
kill -TERM "$pid"
wait "$pid" || true
LAUF
}

daten="$wurzel/home/trainer/Documents/Fieldreel"
schritt "fieldreel --ohne-fenster als trainer (0.0.1)"
als_trainer_pruefen 0.0.1 || fehler "Lauf der älteren Fassung"
[ -d "$daten/Videos" ] || fehler "kein Datenordner $daten/Videos"
[ -s "$wurzel/home/trainer/.local/state/Fieldreel/protokoll.txt" ] || fehler "kein Protokoll unter ~/.local/state/Fieldreel"
# By number: this machine may give the chroot's user id another name.
[ "$(stat -c %u "$daten")" = "$(im_system id -u trainer)" ] || fehler "$daten gehört nicht trainer"
[ -z "$(find "$wurzel/opt/fieldreel" -newer "$wurzel/tmp/${name}_0.0.1_alt.deb" -not -type d)" ] \
  || fehler "der Lauf schrieb unter /opt/fieldreel"
ls "$daten"
echo "Aufnahme eines Spiels" > "$daten/Videos/spiel.mp4"
echo '{"marke": 7}' > "$daten/einstellungen.json"
chroot "$wurzel" chown -R trainer:trainer /home/trainer
spuren() { (cd "$daten" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
vorher="$(spuren)"
# Every file of the data as it was, unchanged (a later run may add files of its own).
daten_unveraendert() { [ -z "$(comm -23 <(sort <<<"$vorher") <(spuren | sort))" ]; }

schritt "apt-get install ./$(basename "$paket") über die ältere Fassung"
im_system apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$paket")" >"$arbeit/apt_neu.txt" 2>&1 \
  || { tail -n 30 "$arbeit/apt_neu.txt"; fehler "Aktualisierung scheiterte"; }
[ "$(im_system dpkg-query -W -f='${Version}' "$name")" = "$version" ] || fehler "nicht auf $version aktualisiert"
daten_unveraendert || fehler "die Aktualisierung veränderte die Daten"
als_trainer_pruefen "$version" || fehler "Lauf nach der Aktualisierung"
daten_unveraendert || fehler "der Lauf nach der Aktualisierung veränderte die Daten"

schritt "apt-get remove $name"
im_system apt-get remove -y -qq "$name" >"$arbeit/apt_weg.txt" 2>&1 || { cat "$arbeit/apt_weg.txt"; fehler "remove scheiterte"; }
[ ! -e "$wurzel/opt/fieldreel/fieldreel" ] || fehler "/opt/fieldreel/fieldreel blieb"
[ ! -e "$wurzel/usr/bin/fieldreel" ] && [ ! -L "$wurzel/usr/bin/fieldreel" ] || fehler "/usr/bin/fieldreel blieb"
[ ! -e "$wurzel/usr/share/applications/fieldreel.desktop" ] || fehler "der Menüeintrag blieb"
daten_unveraendert || fehler "remove veränderte die Daten"
[ -f "$daten/Videos/spiel.mp4" ] || fehler "die Aufnahme ist weg"
echo "ok: Paket $version geprüft ($(( $(date +%s) - beginn )) s)"
