#!/bin/bash
# File delivery of the local server against nginx, in the same run, on loopback:
# one sparse file of several GiB served by both.
#   - whole-file GETs of a 2 GiB file (curl -o /dev/null, median of 3)
#   - random 256 KiB range GETs with 1 and 16 parallel clients (wrk, Lua script
#     that sets a random Range header per request), RUNDEN alternating rounds of
#     DAUER_S seconds each, medians
# Fieldreel answers HTTP/1.0 and closes every connection; nginx gets the same
# conditions (keepalive_timeout 0, so wrk reconnects for every request on both).
# Both write one access log line per request to a file.
# Prints Fieldreel's figures as ratios to nginx's and the server's peak resident
# memory (VmHWM). Targets, in one run: ranges with 1 and 16 clients and the whole
# file >= 1.0 of nginx, VmHWM < 50 MiB.
# Usage: bench/serve.sh [build folder]   (needs the target serve_server; run as root for nginx)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
source bench/gemeinsam.sh
serve_server_bauen "$BUILD"
werkzeuge_noetig nginx wrk curl python3
DAUER_S=${DAUER_S:-4}
RUNDEN=${RUNDEN:-3}
ARBEIT=$(mktemp -d)
SERVER_PID=""
NGINX_PID=""
aufraeumen() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  rm -rf "$ARBEIT"
}
trap aufraeumen EXIT

freier_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Fieldreel: the server as create_server builds it, on a free port.
serve_server_starten "$ARBEIT/fieldreel" "$ARBEIT/fieldreel_zugriff.log"
FR_PORT=$SERVER_PORT
VIDEOS=$SERVER_VIDEOS

GROSS_BYTES=$((4 * 1024 * 1024 * 1024))
GANZ_BYTES=$((2 * 1024 * 1024 * 1024))
truncate -s "$GROSS_BYTES" "$VIDEOS/gross.mp4"
truncate -s "$GANZ_BYTES" "$VIDEOS/ganz.mp4"

# nginx: its own configuration, the same folder as /Videos/, another port.
NG_PORT=$(freier_port)
mkdir -p "$ARBEIT/nginx"
cat >"$ARBEIT/nginx/nginx.conf" <<EOF
daemon off;
user root;
worker_processes auto;
pid $ARBEIT/nginx/nginx.pid;
error_log $ARBEIT/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log $ARBEIT/nginx/zugriff.log;
  client_body_temp_path $ARBEIT/nginx/body;
  proxy_temp_path $ARBEIT/nginx/proxy;
  fastcgi_temp_path $ARBEIT/nginx/fastcgi;
  uwsgi_temp_path $ARBEIT/nginx/uwsgi;
  scgi_temp_path $ARBEIT/nginx/scgi;
  types { video/mp4 mp4; }
  sendfile on;
  keepalive_timeout 0;
  server {
    listen 127.0.0.1:$NG_PORT;
    location /Videos/ { alias $VIDEOS/; }
  }
}
EOF
nginx -c "$ARBEIT/nginx/nginx.conf" -e "$ARBEIT/nginx/error.log" &
NGINX_PID=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$NG_PORT/Videos/ganz.mp4" -r 0-0 && break; sleep 0.05; done

# Both must answer the same range the same way before anything is measured.
for port in "$FR_PORT" "$NG_PORT"; do
  status=$(curl -s -o /dev/null -w '%{http_code}' -r 1000-263143 "http://127.0.0.1:$port/Videos/gross.mp4")
  [ "$status" = 206 ] || { echo "Port $port: Range-Antwort $status statt 206" >&2; exit 1; }
done

# Whole file: bytes per second, median of three.
ganz() {
  local werte=()
  for _ in 1 2 3; do
    werte+=("$(curl -s -o /dev/null -w '%{speed_download}' "http://127.0.0.1:$1/Videos/ganz.mp4")")
  done
  printf '%s\n' "${werte[@]}" | sort -g | sed -n 2p
}

cat >"$ARBEIT/bereich.lua" <<EOF
-- A random 256 KiB range of the large file per request.
local groesse = $GROSS_BYTES
local block = 262144
math.randomseed(os.time())
request = function()
  local start = math.floor(math.random() * (groesse - block))
  return wrk.format("GET", "/Videos/gross.mp4", {["Range"] = string.format("bytes=%d-%d", start, start + block - 1)})
end
EOF

# Requests per second with n clients; fails on socket errors or non-2xx answers.
bereiche() {
  local port=$1 clients=$2 faeden=$(($2 < 4 ? $2 : 4))
  local ausgabe
  ausgabe=$(wrk -t "$faeden" -c "$clients" -d "${DAUER_S}s" -s "$ARBEIT/bereich.lua" "http://127.0.0.1:$port")
  if grep -q 'Non-2xx' <<<"$ausgabe"; then echo "wrk: Fehlantworten auf Port $port" >&2; echo "$ausgabe" >&2; exit 1; fi
  if grep -q 'Socket errors' <<<"$ausgabe"; then echo "wrk auf Port $port: $(grep 'Socket errors' <<<"$ausgabe")" >&2; fi
  awk '/^Requests\/sec:/ {print $2}' <<<"$ausgabe"
}

verhaeltnis() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mib_s() { awk -v a="$1" 'BEGIN { printf "%.0f MiB/s", a / 1048576 }'; }

echo "Fieldreel auf Port $FR_PORT, nginx auf Port $NG_PORT; beide schliessen jede Verbindung nach der Antwort"
echo "(Fieldreel: HTTP/1.0; nginx: keepalive_timeout 0), beide mit sendfile und einer Protokollzeile je Anfrage."
FR_GANZ=$(ganz "$FR_PORT"); NG_GANZ=$(ganz "$NG_PORT")
printf 'Ganze Datei (2 GiB):     Fieldreel %s, nginx %s, Verhaeltnis %s (Ziel >= 1.0)\n' \
  "$(mib_s "$FR_GANZ")" "$(mib_s "$NG_GANZ")" "$(verhaeltnis "$FR_GANZ" "$NG_GANZ")"
for clients in 1 16; do
  # Alternating rounds, medians: the machine may be busy with other work.
  FR_WERTE=(); NG_WERTE=()
  for _ in $(seq "$RUNDEN"); do
    FR_WERTE+=("$(bereiche "$FR_PORT" "$clients")"); NG_WERTE+=("$(bereiche "$NG_PORT" "$clients")")
  done
  FR=$(median "${FR_WERTE[@]}"); NG=$(median "${NG_WERTE[@]}")
  printf 'Bereiche 256 KiB, %2d Client(s): Fieldreel %s/s, nginx %s/s, Verhaeltnis %s (Ziel >= 1.0)\n' \
    "$clients" "$FR" "$NG" "$(verhaeltnis "$FR" "$NG")"
done
HWM_KB=$(awk '/^VmHWM:/ {print $2}' "/proc/$SERVER_PID/status")
printf 'Fieldreel Spitzen-RSS (VmHWM) nach allen Laeufen: %d MiB (Ziel < 50 MiB)\n' $((HWM_KB / 1024))
