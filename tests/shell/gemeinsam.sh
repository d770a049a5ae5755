# Shared by the program tests: runs the calling script again inside a private
# network namespace (port 8000 there is the test's own), makes a temporary
# home, state and program folder, and ends every process the test started.
# Usage at the top of a test:  source "$(dirname "$0")/gemeinsam.sh" "$@"
# With MIT_XVFB=1 set before, the test runs under a virtual X display.
set -euo pipefail

if [ -z "${FIELDREEL_TEST_NETZRAUM:-}" ]; then
  exec unshare -n env FIELDREEL_TEST_NETZRAUM=1 bash "$0" "$@"
fi
if [ "${MIT_XVFB:-}" = 1 ] && [ -z "${FIELDREEL_TEST_XVFB:-}" ]; then
  ip link set lo up
  exec env FIELDREEL_TEST_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
ip link set lo up

PROGRAMM="$1"
BAUORDNER="$2"
ARBEIT="$(mktemp -d)"
export HOME="$ARBEIT/home" XDG_STATE_HOME="$ARBEIT/zustand"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME" "$XDG_STATE_HOME"
unset WAYLAND_DISPLAY
[ -n "${FIELDREEL_TEST_XVFB:-}" ] || unset DISPLAY
GESTARTET=()

aufraeumen() {
  local pid
  for pid in "${GESTARTET[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${GESTARTET[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$ARBEIT"
}
trap aufraeumen EXIT

fehler() {
  echo "FEHLER: $*" >&2
  exit 1
}

# The log of a development run without a terminal: $1 = state folder.
protokoll_von() { echo "$1/Fieldreel/protokoll.txt"; }

# Waits (at most $2 seconds, default 30) until the Fieldreel on port 8000 answers /api/version.
warte_auf_server() {
  local frist=$(( ${1:-30} * 10 )) i
  for ((i = 0; i < frist; i++)); do
    if curl -sf -m 2 -H 'Sec-Fetch-Site: same-origin' http://127.0.0.1:8000/api/version >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  fehler "Server auf Port 8000 antwortet nicht"
}

# Another program on port 8000 that answers 404 to /api/version (a plain file
# server on an empty folder); its output goes to $ARBEIT/fremd.aus, its pid to
# FREMD_PID. Returns once it answers.
fremden_dienst_starten() {
  mkdir -p "$ARBEIT/leer"
  python3 -m http.server 8000 --bind 127.0.0.1 --directory "$ARBEIT/leer" > "$ARBEIT/fremd.aus" 2>&1 &
  FREMD_PID=$!
  GESTARTET+=("$FREMD_PID")
  local i
  for ((i = 0; i < 100; i++)); do
    curl -s -o /dev/null -m 1 http://127.0.0.1:8000/ && return 0
    sleep 0.1
  done
  fehler "fremder Dienst antwortet nicht"
}

# Ends the window-mode program $1 with signal $2 and checks the orderly end in
# its log $3 (see fenster_ende_pruefen).
fenster_geordnet_beenden() {
  kill "-$2" "$1"
  fenster_ende_pruefen "$1" "$2" "$3"
}

# Waits (at most 30 s) until the window-mode program $1, which was ended by
# $2 (a name for the messages), has gone, and checks the orderly end in its
# log $3: status 0, "Fenster geschlossen", "Ende" last.
fenster_ende_pruefen() {
  local i rc=0
  for ((i = 0; i < 300; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && fehler "$2: Programm läuft weiter: $(tail -n 5 "$3")"
  wait "$1" || rc=$?
  [ "$rc" -eq 0 ] || fehler "$2: Programm endete mit $rc"
  grep -qF "Fenster geschlossen" "$3" || fehler "kein 'Fenster geschlossen': $(tail -n 5 "$3")"
  tail -n 1 "$3" | grep -qF "Ende" || fehler "letzte Zeile nicht Ende"
}

# A temporary program folder $ARBEIT/programm (in PROGRAMM_ORDNER) holding the
# program and its version.txt, for a test that puts its own index.html there;
# and the settings a window needs in this test environment only (a root
# container may not host WebKit's sandbox, Xvfb has no GPU).
programm_ordner_anlegen() {
  PROGRAMM_ORDNER="$ARBEIT/programm"
  mkdir -p "$PROGRAMM_ORDNER"
  cp "$PROGRAMM" "$PROGRAMM_ORDNER/fieldreel"
  cp "$(dirname "$PROGRAMM")/version.txt" "$PROGRAMM_ORDNER/"
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
}

# Starts the program of programm_ordner_anlegen in the background: its pid in
# PROGRAMM_PID, the path of its log in LOG.
programm_starten() {
  "$PROGRAMM_ORDNER/fieldreel" > "$ARBEIT/aus" 2>&1 &
  PROGRAMM_PID=$!
  GESTARTET+=("$PROGRAMM_PID")
  LOG="$(protokoll_von "$XDG_STATE_HOME")"
}

# Waits (at most $2 seconds) until the log $LOG shows a request of the page
# for /$1; fails with the log's end otherwise.
warte_auf_anfrage() {
  warte_auf_zeile "$LOG" "\"GET /$1" "$2" || { tail -n 30 "$LOG" >&2; fehler "die Seite fragte nicht nach /$1"; }
}

# The query the page sent with its first request for /$1 (e.g. ergebnis).
anfrage_von() { grep -oE "\"GET /$1\\?[^ ]*" "$LOG" | head -n 1 | sed "s/^\"GET \/$1?//"; }

# Waits (at most $3 seconds) until file $1 contains the fixed text $2.
warte_auf_zeile() {
  local frist=$(( $3 * 10 )) i
  for ((i = 0; i < frist; i++)); do
    if [ -f "$1" ] && grep -qF -- "$2" "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Window helpers of the tests under Xvfb (xdotool).

# The ids of the shown windows titled exactly $1, one a line (none: nothing).
# xdotool's search dies of BadWindow when a window vanishes while it walks the
# tree (a dialog closing), so such a search is repeated.
fenster_mit_titel() {
  local i ids
  for ((i = 0; i < 20; i++)); do
    ids="$(xdotool search --onlyvisible --name "^$1\$" 2>"$ARBEIT/xdotool.fehler")" || true
    if ! grep -qF "X Error" "$ARBEIT/xdotool.fehler"; then
      [ -z "$ids" ] || printf '%s\n' "$ids"
      return 0
    fi
    sleep 0.1
  done
  fehler "Fenstersuche gescheitert: $(cat "$ARBEIT/xdotool.fehler")"
}

# The id of the first shown window titled exactly $1, waiting up to 20 s for it.
fenster_abwarten() {
  local i id
  for ((i = 0; i < 200; i++)); do
    id="$(fenster_mit_titel "$1" | head -n 1)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  fehler "kein Fenster $1"
}

# Answers the next dialog titled $1 by the keys that follow (after typing
# the text $2 into its location entry when it is not empty) and waits until
# it has gone. GTK completes a typed path in the background and drops a key
# that comes meanwhile, so the keys are pressed again while it stays open.
dialog_bedienen() {
  local titel="$1" text="$2" fenster i
  shift 2
  fenster="$(fenster_abwarten "$titel")"
  xdotool windowactivate --sync "$fenster"
  if [ -n "$text" ]; then
    # The location entry first: typed into the list, the first "/" would only open it.
    xdotool key ctrl+l
    xdotool type --delay 20 "$text"
  fi
  for ((i = 0; i < 100; i++)); do
    if ((i % 10 == 0)); then
      xdotool windowactivate --sync "$fenster" key "$@" 2>/dev/null || true
    fi
    sleep 0.1
    fenster_mit_titel "$titel" | grep -qx "$fenster" || return 0
  done
  ffmpeg -hide_banner -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$BAUORDNER/$(basename "$0" .sh).png" || true
  fehler "Dialog $titel blieb offen (Bild: $BAUORDNER/fenster_api.png)"
}

# A private session bus (exported in DBUS_SESSION_BUS_ADDRESS) carrying the
# stand-in file manager $1, which records each ShowItems URI in
# $ARBEIT/showitems.txt. Returns once it is ready.
dateimanager_attrappe_starten() {
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3> "$ARBEIT/bus.adresse" 4> "$ARBEIT/bus.pid"
  GESTARTET+=("$(cat "$ARBEIT/bus.pid")")
  export DBUS_SESSION_BUS_ADDRESS="$(cat "$ARBEIT/bus.adresse")"
  "$1" "$ARBEIT/showitems.txt" > "$ARBEIT/attrappe.aus" 2>&1 &
  GESTARTET+=("$!")
  warte_auf_zeile "$ARBEIT/attrappe.aus" bereit 10 || fehler "Dateimanager-Attrappe nicht bereit"
}
