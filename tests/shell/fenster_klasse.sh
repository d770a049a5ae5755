#!/bin/bash
# The window belongs to the program's desktop entry: its WM_CLASS is the entry's
# name and its StartupWMClass (so a dock groups it under the entry's icon), and
# it carries the program's icon once the icon theme holds it, as the package
# installs it. $3: the desktop entry the build writes; $4: the program's SVG icon.
MIT_XVFB=1
source "$(dirname "$0")/gemeinsam.sh" "$@"
EINTRAG="$3"
SYMBOL="$4"

programm_ordner_anlegen
echo '<!doctype html><meta charset="utf-8"><title>Fieldreel</title>' > "$PROGRAMM_ORDNER/index.html"
# The icon theme as the package lays it out, in a data folder of this test only.
mkdir -p "$ARBEIT/share/icons/hicolor/scalable/apps"
cp "$SYMBOL" "$ARBEIT/share/icons/hicolor/scalable/apps/$(basename "$EINTRAG" .desktop).svg"
export XDG_DATA_DIRS="$ARBEIT/share:/usr/share"

programm_starten
fenster="$(fenster_abwarten Fieldreel)"
klasse="$(grep -m1 '^StartupWMClass=' "$EINTRAG" | cut -d= -f2)"
[ -n "$klasse" ] || fehler "kein StartupWMClass in $EINTRAG"
erwartet="WM_CLASS(STRING) = \"$(basename "$EINTRAG" .desktop)\", \"$klasse\""
tatsaechlich="$(xprop -id "$fenster" WM_CLASS)"
[ "$tatsaechlich" = "$erwartet" ] || fehler "WM_CLASS: $tatsaechlich, erwartet: $erwartet"
xprop -id "$fenster" _NET_WM_ICON | grep -q "_NET_WM_ICON(CARDINAL) = " || fehler "das Fenster hat kein Symbol"

fenster_geordnet_beenden "$PROGRAMM_PID" TERM "$LOG"
echo ok
