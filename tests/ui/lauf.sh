#!/bin/sh
# Runs the browser tests inside a private network namespace, so that the
# program's fixed port 127.0.0.1:8000 belongs to this run alone.
#   lauf.sh <program folder> <work folder>
set -eu
hier="$(cd "$(dirname "$0")" && pwd)"
export FIELDREEL_PROGRAMM="$1"
export FIELDREEL_UI_ARBEIT="$2"
export FIELDREEL_UI_BILDER="$2/bilder"
if [ ! -d "$hier/node_modules/playwright-core" ]; then
  (cd "$hier" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec unshare -n sh -c 'ip link set lo up && exec node --test --test-concurrency=1 "$0"/*.test.mjs' "$hier"
