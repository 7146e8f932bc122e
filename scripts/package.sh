#!/usr/bin/env bash
# Builds the Debian packages quenbrook, python3-quenbrook and libquenbrook-dev into
# build/packages/ (CPack, packaging/debian.cmake) from a release build installed under /usr,
# and checks them with lintian (no errors allowed).
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/package
out=$PWD/build/packages
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUENBROOK_BUILD_TESTS=OFF -DQUENBROOK_INSTALL_RPATH=OFF -DPython3_EXECUTABLE=/usr/bin/python3 \
  -DQUENBROOK_PYTHON_INSTALL_DIR=lib/python3/dist-packages >/dev/null
cmake --build "$build" --parallel
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
# The runtime package's ldconfig trigger, which CPack cannot add: unpacked, given it, packed again.
runtime=$(ls "$out"/quenbrook_*.deb)
tree=$(mktemp -d)
dpkg-deb -R "$runtime" "$tree/quenbrook"
install -m 0644 packaging/debian/triggers "$tree/quenbrook/DEBIAN/triggers"
dpkg-deb --root-owner-group -Zxz --build "$tree/quenbrook" "$runtime" >/dev/null
rm -rf "$tree"
ls "$out"/*.deb
lintian --fail-on error --suppress-tags-from-file /dev/null "$out"/*.deb
