#!/usr/bin/env bash
# The Debian packages of build/packages/ (scripts/package.sh) installed and purged again, as
# root only: `apt-get install ./*.deb`, then a user with no registry store of their own runs
# `vellum show`, imports quenbrook and builds a C++ client with one pkg-config line; then
# `dpkg --purge`, after which no file of the packages and no registration may be left. A
# machine where the packages (or a machine store) are there already is left as it is.
#   scripts/test_packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(libquenbrook-dev python3-quenbrook quenbrook)
if [ "$(id -u)" -ne 0 ]; then
  echo "test_packages: not root, so the install and purge cycle is left out"
  exit 0
fi
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "installed"; then
    echo "test_packages: $p is installed on this machine, so the cycle is left out"
    exit 0
  fi
done
if [ -e /var/lib/quenbrook ]; then
  echo "test_packages: /var/lib/quenbrook exists, so the cycle is left out"
  exit 0
fi
root_store=$HOME/.local/share/quenbrook
root_store_before=$([ -e "$root_store" ] && echo yes || echo no)

work=$(mktemp -d)
chmod 755 "$work"
purge() { dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap purge EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$PWD"/build/packages/*.deb >/dev/null
mapfile -t installed < <(dpkg -L "${packages[@]}" | sort -u)

build/package/tools/mp3gen/make-sample "$work/sample.mp3" >/dev/null
chmod 644 "$work/sample.mp3"
as_user() { runuser -u nobody -- env -u QUENBROOK_REGISTRY -u QUENBROOK_MACHINE_REGISTRY -u XDG_DATA_HOME \
  HOME=/nonexistent "$@"; }
as_user vellum show "$work/sample.mp3" | grep -q "Harbour Lights"
as_user /usr/bin/python3 -c "
import sys, quenbrook
tag = quenbrook.Dispatch('Quenbrook.VellumTag')
tag.Link(sys.argv[1])
assert tag.Title.lstrip('\ufeff') == 'Harbour Lights', tag.Title
" "$work/sample.mp3"
# shellcheck disable=SC2046
g++ -o "$work/client" tests/kit/client.cpp $(pkg-config --cflags --libs quenbrook)
[ "$(as_user "$work/client" "$work/sample.mp3")" = "Harbour Lights" ]
echo "test_packages: installed, every user served (vellum, python3, a pkg-config client)"

dpkg --purge "${packages[@]}" >/dev/null
left=()
for f in "${installed[@]}"; do
  if [ -f "$f" ] || [ -L "$f" ]; then left+=("$f"); fi
done
[ -e /var/lib/quenbrook ] && left+=(/var/lib/quenbrook)
[ "$root_store_before" = no ] && [ -e "$root_store" ] && left+=("$root_store")
if [ ${#left[@]} -gt 0 ]; then
  echo "test_packages: left after the purge: ${left[*]}" >&2
  exit 1
fi
echo "test_packages: purged, nothing left"
