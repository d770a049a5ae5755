#!/bin/bash
# Started from a terminal while the output goes to the log: the start-up
# messages and the server address still reach the terminal; a refused start
# ends with status 3; Ctrl+C during the single-instance probe ends the start
# at once. `script` gives the program a terminal on its error output while its
# standard output goes to a file, so the log captures both.
source "$(dirname "$0")/gemeinsam.sh" "$@"

# Runs the program with a terminal on standard error; $1 = typescript file,
# $2 = file for the program's pid, the rest = arguments.
mit_terminal() {
  local mitschrift="$1" pid_datei="$2"
  shift 2
  script -qefc "sh -c 'echo \$\$ > \"$pid_datei\"; exec \"$PROGRAMM\" $* > \"$ARBEIT/aus\"'" "$mitschrift"
}

# 1. Another program holds the port: the message on the terminal, status 3.
fremden_dienst_starten
rc=0
mit_terminal "$ARBEIT/belegt.txt" "$ARBEIT/belegt.pid" --ohne-fenster || rc=$?
[ "$rc" -eq 3 ] || fehler "abgelehnter Start endete mit $rc"
grep -qF "Ein anderes Programm benutzt auf diesem Rechner die Verbindung 127.0.0.1:8000" "$ARBEIT/belegt.txt" \
  || fehler "Meldung nicht am Terminal: $(cat "$ARBEIT/belegt.txt")"
grep -qF "Meldung: Fieldreel kann nicht starten" "$(protokoll_von "$XDG_STATE_HOME")" || fehler "Meldung nicht im Protokoll"
kill -KILL "$FREMD_PID"
wait "$FREMD_PID" 2>/dev/null || true

# 2. A listener that never answers keeps the probe waiting (4 × 2 s reads and
# the pauses); Ctrl+C ends the start at once instead of being swallowed.
python3 -c '
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 8000)); s.listen(16); offen = []
while True:
    offen.append(s.accept()[0])
' &
stumm=$!
GESTARTET+=("$stumm")
for ((i = 0; i < 100; i++)); do
  (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null && break
  sleep 0.1
done
export XDG_STATE_HOME="$ARBEIT/zustand_stumm"
# A script's background job inherits SIGINT ignored; a program in the
# foreground of a terminal, where Ctrl+C comes from, does not.
env --default-signal=INT "$PROGRAMM" --ohne-fenster > "$ARBEIT/stumm.aus" 2>&1 &
pid=$!
GESTARTET+=("$pid")
warte_auf_zeile "$(protokoll_von "$XDG_STATE_HOME")" "Kanal " 10 || fehler "Start kommt nicht bis zur Probe"
sleep 0.5
kill -INT "$pid"
# The probe alone would take more than ten seconds.
for ((i = 0; i < 50; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fehler "Ctrl+C während der Probe beendet den Start nicht"; fi
if grep -qF "Start Server" "$(protokoll_von "$XDG_STATE_HOME")"; then fehler "Server trotz Ctrl+C angelegt"; fi
kill -KILL "$stumm"
wait "$stumm" 2>/dev/null || true

# 3. A normal start: the server address on the terminal, the orderly end on SIGTERM.
export XDG_STATE_HOME="$ARBEIT/zustand_lauf"
mit_terminal "$ARBEIT/lauf.txt" "$ARBEIT/lauf.pid" --ohne-fenster &
GESTARTET+=("$!")
warte_auf_server
for ((i = 0; i < 50; i++)); do
  grep -qF "Server läuft: http://127.0.0.1:8000/index.html" "$ARBEIT/lauf.txt" 2>/dev/null && break
  sleep 0.1
done
grep -qF "Server läuft: http://127.0.0.1:8000/index.html" "$ARBEIT/lauf.txt" \
  || fehler "Adresse nicht am Terminal: $(cat "$ARBEIT/lauf.txt")"
grep -qF "Server läuft: http://127.0.0.1:8000/index.html" "$(protokoll_von "$XDG_STATE_HOME")" \
  || fehler "Adresse nicht im Protokoll"
kill -TERM "$(cat "$ARBEIT/lauf.pid")"
warte_auf_zeile "$(protokoll_von "$XDG_STATE_HOME")" "Ende" 10 || fehler "kein geordnetes Ende"
echo "ok"
