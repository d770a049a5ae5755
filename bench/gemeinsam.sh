# shellcheck shell=bash
# Sourced by the bench scripts.
#   werkzeuge_noetig NAME...         ends the script when a program is missing
#   serve_server_bauen BUILD          sets SERVER; builds the target when missing
#   serve_server_starten ORDNER LOG   starts the server with its folders below
#                                     ORDNER and its request log in LOG; sets
#                                     SERVER_PID, SERVER_PORT and SERVER_VIDEOS
#                                     (its video folder), or ends the script
#   stuecke_verbinden ZIEL STUECK ANZAHL LISTE
#                                     makes ZIEL (once) of ANZAHL copies of the
#                                     recording STUECK joined without
#                                     re-encoding, through the concat list LISTE
# The caller's exit trap must end SERVER_PID.
werkzeuge_noetig() {
  local fehlend=()
  for werkzeug in "$@"; do command -v "$werkzeug" >/dev/null || fehlend+=("$werkzeug"); done
  [ ${#fehlend[@]} = 0 ] || { echo "Es fehlen ${fehlend[*]}: scripts/setup.sh" >&2; exit 1; }
}

serve_server_bauen() {
  SERVER=$1/bench/serve_server
  [ -x "$SERVER" ] || cmake --build "$1" --target serve_server
}

serve_server_starten() {
  "$SERVER" "$1" >"$1.out" 2>"$2" &
  # shellcheck disable=SC2034 # read by the caller's exit trap
  SERVER_PID=$!
  for _ in $(seq 100); do grep -q '^videos ' "$1.out" 2>/dev/null && break; sleep 0.05; done
  SERVER_PORT=$(awk '$1 == "port" {print $2}' "$1.out")
  SERVER_VIDEOS=$(awk '$1 == "videos" {print $2}' "$1.out")
  [ -n "$SERVER_PORT" ] && [ -d "$SERVER_VIDEOS" ] || { echo "serve_server startete nicht" >&2; exit 1; }
}

stuecke_verbinden() {
  local ziel=$1
  [ -s "$ziel" ] && return
  for _ in $(seq "$3"); do echo "file '$(realpath "$2")'"; done >"$4"
  ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$4" -c copy -movflags +faststart "$ziel.teil.mp4"
  mv "$ziel.teil.mp4" "$ziel"
}
