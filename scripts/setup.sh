#!/bin/bash
# Installs every Debian package Fieldreel needs on a Debian 12 machine (as root).
# Idempotent and quiet when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t pakete < <(grep -v '^\s*#' scripts/pakete.txt | sed '/^\s*$/d')
fehlend=()
# Read once into variables: a pipe into "grep -q" would end dpkg-query early with
# SIGPIPE, which pipefail turns into a false "missing".
installiert=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Provides}\n' 2>/dev/null || true)
for paket in "${pakete[@]}"; do
  # A package counts as present when it or another installed one provides it
  # (npm by a newer nodejs).
  if ! grep -Eq "^ii .*[ ,]${paket}(:[a-z0-9]+)?( |,|\$)" <<<"$installiert"; then
    fehlend+=("$paket")
  fi
done

als_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ ${#fehlend[@]} -gt 0 ]; then
  echo "Installiere: ${fehlend[*]}"
  als_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive als_root apt-get install -y -qq --no-install-recommends "${fehlend[@]}" >/dev/null
fi

# The locale tests run under German number and date formats.
if ! grep -qi '^de_DE\.utf-\?8$' <<<"$(locale -a 2>/dev/null)"; then
  als_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | als_root tee -a /etc/locale.gen >/dev/null
  als_root locale-gen >/dev/null
fi

# The browser tests drive chromium with the npm package named in tests/ui.
if [ ! -d tests/ui/node_modules/playwright-core ]; then
  (cd tests/ui && npm ci --no-audit --no-fund --loglevel=error)
fi
