#!/bin/bash
# The cheer-analysis role: exit code 1 with a German line (the analysis is not
# part of this build), and nothing of the application: no log, no data folders,
# no server.
source "$(dirname "$0")/gemeinsam.sh" "$@"

rc=0
"$PROGRAMM" --jubel-analyse "$ARBEIT/spiel.mp4" "$ARBEIT/ergebnis.json" > "$ARBEIT/aus" 2> "$ARBEIT/fehler" || rc=$?
[ "$rc" -eq 1 ] || fehler "Exit-Code $rc statt 1"
grep -qxF "Die Jubel-Analyse ist in dieser Fassung noch nicht enthalten." "$ARBEIT/fehler" || fehler "Zeile fehlt: $(cat "$ARBEIT/fehler")"
[ ! -e "$XDG_STATE_HOME/Fieldreel" ] || fehler "Protokoll angelegt"
[ ! -e "$HOME/Documents" ] || fehler "Datenordner angelegt"
[ ! -s "$ARBEIT/aus" ] || fehler "Ausgabe auf stdout: $(cat "$ARBEIT/aus")"
echo "ok"
