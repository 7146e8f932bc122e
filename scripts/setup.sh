#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: when all packages are
# already there it only asks dpkg and returns.
#   scripts/setup.sh [--wine]   --wine adds Wine's runtime and tools, for the comparisons and the Winelib module
#                               of type libraries with a real automation runtime and compiler
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  libid3-3.8.3-dev zlib1g-dev nettle-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-mutagen python3-dev pybind11-dev
  clang libclang-rt-14-dev clang-format
  libsqlite3-dev libffi-dev
  nlohmann-json3-dev
  id3v2
  valgrind
  ffmpeg lame eyed3
  libtag1-dev
  python3-setuptools python3-pip python3-venv
  dpkg-dev lintian
)
if [ "${1:-}" = "--wine" ]; then
  packages+=(wine64 wine64-tools libwine-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
