#!/bin/bash
# Installs what is missing, builds, and starts Fieldreel. Without a display the
# program runs its local server only; open the printed address in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Kein Bildschirm gefunden: Fieldreel startet nur den Server."
  echo "Im Browser öffnen: http://127.0.0.1:8000/index.html"
  exec build/programm/fieldreel --ohne-fenster "$@"
fi
exec build/programm/fieldreel "$@"
