#!/usr/bin/env bash
# The server under a real COM runtime (Wine 8): builds the Winelib module
# (scripts/build_wine.sh), makes a fresh Wine prefix for this run under build/wine-run,
# registers the module for the user and takes that away again, registers it machine-wide
# with regsvr32, edits a sample from VBScript and from
# JScript (tests/wine) and from the C++ client (tests/wine/client.cpp, built with wineg++),
# compares the module's resources and every edited file byte for byte with the native
# module's and the same edit made natively through vellum,
# checks that a script ending on an error ends cleanly, and unregisters with regsvr32 /u.
# No display is used; every runtime call is bounded in time.
#   scripts/test_wine.sh [NATIVE_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/test}
out=build/wine
run=build/wine-run
bash scripts/build_wine.sh "$native" "$out"

rm -rf "$run"
mkdir -p "$run"
run=$(realpath "$run")
export WINEPREFIX=$run/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEDLLPATH=$(realpath "$out")
unset DISPLAY WAYLAND_DISPLAY
wine() { timeout 120 /usr/lib/wine/wine64 "$@"; }
# The runtime's name of a Unix path: drive Z: is the root.
winpath() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
fail() {
  echo "test_wine: $*" >&2
  exit 1
}
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
# A fault while a process ends (a module's detach, say) leaves its exit status at 0: the
# runs that end holding objects report faults on this channel, and must report none.
faults=-all,warn+seh
no_fault() {
  # Faults are NTSTATUS errors (access violation c0000005, illegal instruction c000001d, ...);
  # the runtime's own RPC exceptions are not.
  if grep -Eq 'code=c0000|page fault' "$2"; then
    cat "$2" >&2
    fail "$1: a fault in the process"
  fi
}

wine wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the prefix"
module=$(winpath "$out/Quenbrook.dll")
tagClass='HKLM\Software\Classes\CLSID\{7226136B-71C1-4F47-88C1-6D9AF9BEEFF0}\InprocServer32'

# Per user: the classes go to the user's classes only. (Wine 8 does not activate classes
# registered there, so the scripts run on the machine-wide registration.)
userClass='HKCU\Software\Classes\Quenbrook.VellumTag'
wine regsvr32 /s /n /i:user "$module" || fail "regsvr32 /n /i:user failed (status $?)"
wine reg query "$userClass" >/dev/null 2>&1 || fail "the per-user registration wrote no ProgID for the user"
if wine reg query "$tagClass" >/dev/null 2>&1; then fail "the per-user registration wrote machine-wide"; fi
wine regsvr32 /u /s /n /i:user "$module" || fail "regsvr32 /u /n /i:user failed (status $?)"
if wine reg query "$userClass" >/dev/null 2>&1; then fail "the per-user unregistration left the ProgID"; fi

wine regsvr32 /s "$module" || fail "regsvr32 failed (status $?)"
wine reg query "$tagClass" >/dev/null 2>&1 || fail "regsvr32 registered no class"
wine reg query 'HKCR\Quenbrook.VellumTag\CLSID' >/dev/null 2>&1 || fail "regsvr32 registered no ProgID"

# The resources the runtime reads from the module are the native module's, byte for byte;
# the version resource only as Wine's resource compiler lays it out (it marks blocks as
# binary and counts a block's last padding; the client reads its values).
sanitize=""
if grep -q 'QUENBROOK_SANITIZE:BOOL=ON' "$native/CMakeCache.txt" 2>/dev/null; then sanitize="-fsanitize=address,undefined"; fi
g++ -std=c++20 -Iplatform/include tests/wine/resource_dump.cpp -L"$native/bin" -lquenbrook-platform \
  -Wl,-rpath,"$(realpath "$native/bin")" $sanitize -o "$run/resource_dump-native"
wineg++-stable -std=c++20 -fno-short-wchar -DNOMINMAX tests/wine/resource_dump.cpp -o "$run/resource_dump"
"$run/resource_dump-native" "$native/bin/Quenbrook.so" | grep -v '^#16 ' > "$run/resources-native.txt"
(cd "$run" && wine ./resource_dump.exe.so "$module") | tr -d '\r' | grep -v '^#16 ' > "$run/resources-wine.txt"
diff -u "$run/resources-native.txt" "$run/resources-wine.txt" || fail "the module's resources differ under Wine"
grep -q missing "$run/resources-wine.txt" && fail "a resource is missing"

# The native edit every runtime edit must equal.
sample=$run/sample.mp3
"$native/tools/mp3gen/make-sample" "$sample" >/dev/null
cp "$sample" "$run/native.mp3"
export QUENBROOK_MACHINE_REGISTRY=$run/machine-registry.db  # never the machine's store
QUENBROOK_REGISTRY=$run/registry.db "$native/bin/vellum" register --user >/dev/null
# The scripts save the ID3v2 tag only: vellum leaves the ID3v1 record as they do.
QUENBROOK_REGISTRY=$run/registry.db "$native/bin/vellum" set --quiet --no-v1 "$run/native.mp3" \
  Title="Lantern Row" Artist="The Wine Cellar Band" Album=Shoals Year=2024 \
  Comment="Set through a real runtime" Track=7 Genre=8 PlayCount:listener@example.org=42

# Runs a script on its own copy of the sample; the summary line must say no failures.
script() {
  local name=$1 file=$run/$1.mp3 output
  cp "$sample" "$file"
  output=$(wine cscript //nologo "$(winpath "tests/wine/$name")" "$(winpath "$file")" 2>"$run/$name.err" | tr -d "\r") ||
    fail "$name: cscript ended with status $?"
  echo "$output"
  local engine=${name##*.}
  [ "$engine" = vbs ] && engine=vbscript || engine=jscript
  grep -Eq "^$engine: [0-9]+ checks, 0 failures$" <<<"$output" || fail "$name: no clean summary line"
  cmp "$run/native.mp3" "$file" || fail "$name: the file differs from the native edit"
}
script edit_tag.vbs
script edit_tag.js

# The C++ client, on its own copy, with a second copy for the checks that change a file.
wineg++-stable -std=c++20 -fno-short-wchar -DNOMINMAX -Wall -Wextra -Wno-unused-parameter -I"$native/generated" \
  tests/wine/client.cpp "$native/generated/Quenbrook_i.cpp" -loleaut32 -lole32 -luuid -lversion -ladvapi32 -o "$run/client"
cp "$sample" "$run/client.mp3"
cp "$sample" "$run/probe.mp3"
output=$(cd "$run" && WINEDEBUG=$faults wine ./client.exe.so "$(winpath "$run/client.mp3")" "$(winpath "$run/probe.mp3")" \
  2>"$run/client.err" | tr -d "\r") || { status=$?; echo "$output"; fail "client: ended with status $status"; }
echo "$output"
grep -Eq "^client: [0-9]+ checks, 0 failures$" <<<"$output" || fail "client: no clean summary line"
no_fault client "$run/client.err"
cmp "$run/native.mp3" "$run/client.mp3" || fail "client: the file differs from the native edit"

cp "$sample" "$run/held.mp3"
output=$(WINEDEBUG=$faults wine cscript //nologo "$(winpath tests/wine/ends_on_error.vbs)" "$(winpath "$run/held.mp3")" \
  2>"$run/held.err") || fail "ends_on_error.vbs: the process ended with status $?"
grep -q "ends_on_error: holding" <<<"$output" || fail "ends_on_error.vbs made no objects: $output"
no_fault ends_on_error.vbs "$run/held.err"

wine regsvr32 /u /s "$module" || fail "regsvr32 /u failed (status $?)"
if wine reg query "$tagClass" >/dev/null 2>&1; then fail "regsvr32 /u left the class"; fi
echo "test_wine: registered, scripted, compared with the native edit and unregistered"
