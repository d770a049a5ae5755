#!/bin/bash
# Builds Fieldreel in Release and makes the Debian package with CPack:
# build/pakete/fieldreel_<version>_<arch>.deb. The Release build lies in build/paket-bau,
# apart from the development build; the package's checks are scripts/package_test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/pakete_installieren.sh scripts/pakete.txt scripts/pakete_paket.txt

bau=build/paket-bau
ausgabe=build/pakete
start=$(date +%s)
# A repeated package build compiles only what changed when ccache is there.
schneller=()
if command -v ccache >/dev/null; then schneller=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Debian's own compiler and linker flags (-O2, stack protector, fortify, relro, and with
# hardening=+all also immediate binding) instead of CMake's -O3, at which GCC 12 warns
# falsely about string copies (-Wrestrict).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$bau" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DFIELDREEL_PAKET=ON -DCMAKE_INSTALL_PREFIX=/opt/fieldreel "${schneller[@]}" \
  -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
# FIELDREEL_JOBS limits the compile jobs on a shared machine.
cmake --build "$bau" -j"${FIELDREEL_JOBS:-$(nproc)}"
mkdir -p "$ausgabe"
rm -f "$ausgabe"/fieldreel_*.deb
(cd "$bau" && cpack -G DEB -B "$PWD/../pakete" >/dev/null)
rm -rf "$ausgabe/_CPack_Packages"
paket=$(ls "$ausgabe"/fieldreel_*.deb)
echo "Paket: $paket ($(( $(date +%s) - start )) s)"
