#!/bin/bash
# Installs the Debian packages of the given lists (one name a line, # comments) that are
# not installed yet, as root or through sudo. Quiet when everything is already there.
#   scripts/pakete_installieren.sh scripts/pakete.txt [weitere Liste ...]
set -euo pipefail

mapfile -t pakete < <(cat "$@" | grep -v '^\s*#' | sed '/^\s*$/d')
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
