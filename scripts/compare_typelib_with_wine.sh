#!/usr/bin/env bash
# Dumps a type library with this platform's reader and with Wine's, and shows the difference.
#   scripts/compare_typelib_with_wine.sh [FILE.tlb] [BUILD_DIR]
# Needs Debian's wine64, wine64-tools and libwine-dev. Runs in a fresh Wine prefix in a
# temporary directory, without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${2:-build/test}
tlb=$(realpath "${1:-$build/bin/Quenbrook.tlb}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources="tests/typelib/wine/tlbdump_main.cpp tests/typelib/tlbdump.cpp"

g++ -std=c++20 -Iplatform/include -Itests/typelib $sources -L"$build/bin" -lquenbrook-platform \
  -Wl,-rpath,"$(realpath "$build/bin")" $( [ -f "$build/CMakeCache.txt" ] && grep -q 'QUENBROOK_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && echo -fsanitize=address,undefined ) \
  -o "$work/tlbdump-native"
wineg++-stable -std=c++17 -fno-short-wchar -Itests/typelib $sources -loleaut32 -lole32 -o "$work/tlbdump"

cp "$tlb" "$work/input.tlb"
"$work/tlbdump-native" "$work/input.tlb" > "$work/platform.txt"
(cd "$work" && env -u DISPLAY WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  /usr/lib/wine/wine64 ./tlbdump.exe.so 'input.tlb' > "$work/wine.txt" 2> "$work/wine.err") || true
if diff -u "$work/platform.txt" "$work/wine.txt"; then echo "same dump"; fi
