#!/bin/bash
# A child ffmpeg never outlives the program: kill -9 of the program during a
# long render leaves no process of that ffmpeg's process group within a second.
# The test holds the ffmpeg's output pipe open, so the broken pipe cannot end
# it; what ends it is the kill the kernel sends when the program dies.
source "$(dirname "$0")/gemeinsam.sh" "$@"

videos="$HOME/Documents/Fieldreel/Videos"
mkdir -p "$videos"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$videos/lang.mp4"

"$PROGRAMM" --ohne-fenster > "$ARBEIT/aus" 2>&1 &
pid=$!
GESTARTET+=("$pid")
warte_auf_server

# A long scene first, so the render keeps one ffmpeg busy for seconds.
anfrage='{"src":"Videos/lang.mp4","teams":{"home":"FC Nordstadt","away":"SV Süd"},
 "settings":{"showLogos":false},
 "markers":[{"type":"anpfiff","time":0.2},
  {"type":"tor","time":1,"clipStart":1,"clipEnd":50,"team":"home"},
  {"type":"chance","time":51,"clipStart":51,"clipEnd":59}]}'
antwort="$(curl -s -m 5 -w '\n%{http_code}' -H 'Host: 127.0.0.1:8000' -H 'Content-Type: application/json' \
  --data-binary "$anfrage" http://127.0.0.1:8000/api/highlights)" || fehler "POST /api/highlights gescheitert"
[ "$(tail -n 1 <<<"$antwort")" = 202 ] || fehler "Auftrag nicht angenommen: $antwort"

# The process group id (field 5 of /proc/<pid>/stat) of a process that has not
# ended; empty for a gone or dead (zombie) process.
gruppe_von() {
  local stat rest zustand eltern gruppe
  read -r stat 2>/dev/null < "/proc/$1/stat" || return 0
  rest="${stat##*) }"  # after the command name, which may contain spaces
  read -r zustand eltern gruppe _ <<<"$rest"
  [ "$zustand" = Z ] || echo "$gruppe"
}

# The live processes (not zombies) of process group $1.
in_gruppe() {
  local eintrag p
  for eintrag in /proc/[0-9]*; do
    p="${eintrag#/proc/}"
    [ "$(gruppe_von "$p")" = "$1" ] && echo "$p"
  done
  return 0
}

# An ffmpeg child of the program that encodes (reports -progress), not one of
# the short probes before.
kodierer() {
  local k
  for k in $(pgrep -P "$pid" -x ffmpeg || true); do
    if tr '\0' '\n' < "/proc/$k/cmdline" 2>/dev/null | grep -qxF -- -progress; then echo "$k"; return 0; fi
  done
  return 0
}
kind=""
for ((i = 0; i < 200; i++)); do
  kind="$(kodierer)"
  [ -n "$kind" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$ARBEIT/aus" >&2; fehler "Programm vorzeitig beendet"; }
  sleep 0.05
done
[ -n "$kind" ] || fehler "kein kodierendes ffmpeg-Kind in 10 s: $(tail -n 20 "$(protokoll_von "$XDG_STATE_HOME")")"
gruppe="$(gruppe_von "$kind")"
[ -n "$gruppe" ] || fehler "ffmpeg $kind endete zu früh"
[ "$gruppe" = "$kind" ] || fehler "ffmpeg $kind ist nicht Leiter seiner Gruppe ($gruppe)"
# Should the test fail, nothing of the group may outlive it.
trap 'kill -KILL -- "-$gruppe" 2>/dev/null || true; aufraeumen' EXIT
# The test keeps the child's output pipes open, as if it wrote elsewhere: so it
# does not end just because its reader died.
exec 8< "/proc/$kind/fd/1" 9< "/proc/$kind/fd/2" || fehler "Ausgaben von ffmpeg $kind nicht zu öffnen"
[ -n "$(gruppe_von "$kind")" ] || fehler "ffmpeg $kind endete zu früh"

# Microseconds since the epoch.
jetzt_us() { echo "${EPOCHREALTIME/./}"; }

kill -KILL "$pid"
frist_us=$(( $(jetzt_us) + 1000000 ))
wait "$pid" 2>/dev/null || true
while [ -n "$(in_gruppe "$gruppe")" ]; do
  [ "$(jetzt_us)" -lt "$frist_us" ] || fehler "nach 1 s lebt noch: $(in_gruppe "$gruppe" | tr '\n' ' ')"
  sleep 0.05
done
echo "ok: ffmpeg $kind mit dem Programm beendet"
