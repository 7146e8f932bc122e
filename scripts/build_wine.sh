#!/usr/bin/env bash
# Builds Quenbrook.dll as a Winelib module from the server's own sources, against Wine's
# headers and the component-library headers of platform/include (platform/wine/include
# holds links to them, the tag library's headers read as its POSIX build, and the Wine
# side of qbplatform.h in platform/wine/src). The interface header, the type library and
# the resource compiler come from a native build (built first if missing).
#   scripts/build_wine.sh [NATIVE_BUILD_DIR] [OUTPUT_DIR]
# Writes into OUTPUT_DIR the module quenbrook.dll.so (the runtime looks for a builtin module
# by its lower-case name), the placeholder Quenbrook.dll that the runtime loads it through
# (a PE file made by winebuild holding the exports and the resources, so the module has a
# path of its own and its type library can be read from it) and Quenbrook.tlb beside them.
# Hosts find the module with WINEDLLPATH=OUTPUT_DIR and name Quenbrook.dll by its path. Needs Debian's wine64,
# wine64-tools and libwine-dev (scripts/setup.sh --wine).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/test}
out=${2:-build/wine}
if [ ! -f "$native/build.ninja" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$native" --target rsrc quenbrook_interfaces >/dev/null
mkdir -p "$out/obj" "$out/rc"
root=$PWD
generated=$(realpath "$native/generated")
tlb=$(realpath "$native/bin/Quenbrook.tlb")

# The resources from the one description, as a .rc for wrc.
"$native/tools/rsrc/rsrc" --rc --generated "$(dirname "$tlb")" server/resources/Quenbrook.rsrc "$out/rc/Quenbrook.rc"

sources=$(ls common/*.cpp tag/*.cpp frame/*.cpp id3/*.cpp io/*.cpp server/*.cpp platform/wine/src/*.cpp platform/src/failure_trace.cpp)
{
  echo "cxxflags = -std=c++20 -fno-short-wchar -fPIC -O1 -g -Wall -Wextra -Wno-unused-parameter -DNOMINMAX" \
       "-I$root/platform/wine/include -I$root -I$generated"
  echo "rule cxx"
  echo "  command = wineg++-stable \$cxxflags -MMD -MF \$out.d -c \$in -o \$out"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "rule wrc"
  echo "  command = wrc-stable --nostdinc -I$root/$out/rc -o \$out \$in"
  echo "rule link"
  echo "  command = wineg++-stable -shared -fno-short-wchar \$in -o \$out -latl100 -loleaut32 -lole32 -ladvapi32 -luuid" \
       "-lkernel32 -lid3 -lnettle -lz"
  objects=""
  for s in $sources $generated/Quenbrook_i.cpp; do
    o="obj/$(echo "${s#$root/}" | tr / _).o"
    case $s in /*) src=$s ;; *) src=$root/$s ;; esac
    echo "build $o: cxx $src"
    objects="$objects $o"
  done
  echo "rule placeholder"
  echo "  command = /usr/lib/wine/winebuild --dll --fake-module -m64 -E \$spec -F Quenbrook.dll -o \$out \$in"
  echo "build obj/Quenbrook.res: wrc rc/Quenbrook.rc"
  echo "build quenbrook.dll.so: link $root/server/Quenbrook.spec$objects obj/Quenbrook.res"
  echo "build Quenbrook.dll: placeholder obj/Quenbrook.res | $root/server/Quenbrook.spec"
  echo "  spec = $root/server/Quenbrook.spec"
} > "$out/build.ninja"
ninja -C "$out" --quiet
cp "$tlb" "$out/Quenbrook.tlb"
echo "build_wine: $out/Quenbrook.dll"
