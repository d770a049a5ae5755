#!/bin/bash
# SIGHUP (the terminal that started the program is closed) ends the window
# mode in order, as SIGTERM does: "Fenster geschlossen", "Ende", status 0.
MIT_XVFB=1
source "$(dirname "$0")/gemeinsam.sh" "$@"

# Test environment only, as in fenster_wiedergabe.sh.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1

"$PROGRAMM" > "$ARBEIT/aus" 2>&1 &
pid=$!
GESTARTET+=("$pid")
log="$(protokoll_von "$XDG_STATE_HOME")"
warte_auf_zeile "$log" "Start Fenster (webkitgtk)" 60 || fehler "Fenster nicht gestartet: $(cat "$log" "$ARBEIT/aus")"
warte_auf_server

fenster_geordnet_beenden "$pid" HUP "$log"
echo "ok"
