#!/usr/bin/env bash
# A real automation runtime reads the type library the way this platform does: the same
# dump checker (tests/typelib/tlbdump.cpp, written only against the documented API) is
# built against this platform and against Wine (wineg++), both dump the library, and the
# dumps must be equal. Exits non-zero and shows the difference otherwise.
#   scripts/compare_typelib_with_wine.sh [FILE.tlb] [BUILD_DIR]
# Needs Debian's wine64, wine64-tools and libwine-dev (scripts/setup.sh --wine). Runs in one
# fresh Wine prefix in a temporary directory, without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${2:-build/test}
tlb=$(realpath "${1:-$build/bin/Quenbrook.tlb}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources="tests/typelib/wine/tlbdump_main.cpp tests/typelib/tlbdump.cpp"

sanitize=""
if [ -f "$build/CMakeCache.txt" ] && grep -q 'QUENBROOK_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  sanitize="-fsanitize=address,undefined"
fi
g++ -std=c++20 -Iplatform/include -Itests/typelib $sources -L"$build/bin" -lquenbrook-platform \
  -Wl,-rpath,"$(realpath "$build/bin")" $sanitize -o "$work/tlbdump-native"
wineg++-stable -std=c++17 -fno-short-wchar -Itests/typelib $sources -loleaut32 -lole32 -o "$work/tlbdump"

cp "$tlb" "$work/input.tlb"
"$work/tlbdump-native" "$work/input.tlb" > "$work/platform.txt"
status=0
(cd "$work" && env -u DISPLAY WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  /usr/lib/wine/wine64 ./tlbdump.exe.so 'input.tlb' > "$work/wine.txt" 2> "$work/wine.err") || status=$?
if [ $status -ne 0 ] || [ ! -s "$work/wine.txt" ]; then
  echo "compare_typelib_with_wine: Wine's checker failed (status $status)" >&2
  cat "$work/wine.err" >&2
  exit 1
fi
if ! diff -u "$work/platform.txt" "$work/wine.txt"; then
  echo "compare_typelib_with_wine: the dumps differ (- this platform, + Wine)" >&2
  exit 1
fi
echo "compare_typelib_with_wine: same dump ($(wc -l < "$work/platform.txt") lines)"
