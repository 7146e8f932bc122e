#!/usr/bin/env bash
# The C++ developer kit: installs BUILD into a temporary prefix (cmake --install), builds
# tests/kit/client.cpp against it twice, with one pkg-config line and with find_package, and
# runs both on a sample through the installed server, registered with the installed vellum
# in registry stores of the run's own.
#   build_client.sh BUILD MAKE_SAMPLE [COMPILER FLAGS...]
set -euo pipefail
build=$1 make_sample=$2
shift 2
flags="$*"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quenbrook-kit-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUENBROOK_REGISTRY=$work/registry/user.db QUENBROOK_MACHINE_REGISTRY=$work/registry/machine.db
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046,SC2086
g++ $flags -o "$work/client-pkg-config" "$here/client.cpp" $(pkg-config --cflags --libs quenbrook) \
  -Wl,-rpath,"$prefix/lib"

cmake -S "$here" -B "$work/client-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_BUILD_RPATH="$prefix/lib" >/dev/null
cmake --build "$work/client-build" >/dev/null

"$prefix/bin/vellum" register --user >/dev/null
"$make_sample" "$work/sample.mp3" >/dev/null
for client in "$work/client-pkg-config" "$work/client-build/client"; do
  title=$("$client" "$work/sample.mp3")
  if [ "$title" != "Harbour Lights" ]; then
    echo "build_client: $client printed '$title'" >&2
    exit 1
  fi
done
echo "both clients read the sample's title through the installed kit"
