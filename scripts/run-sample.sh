#!/usr/bin/env bash
# Sets up the machine, builds the project, registers the server for the current user (in
# the user's registry store), makes a sample MP3, tags it and shows its tags through the
# registered server with the vellum host, then tags it again from Python (the quenbrook
# module, host/python/examples/tag_file.py).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBROOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel
"$build/bin/vellum" register --user
# From now on Debian's python3 finds the quenbrook module beside vellum: a path file in the
# user's own site folder (no system folder is written).
site="$(/usr/bin/python3 -m site --user-site)"
mkdir -p "$site"
printf '%s\n' "$PWD/$build/bin/python" > "$site/quenbrook.pth"
sample="$build/sample.mp3"
"$build/tools/mp3gen/make-sample" "$sample"
"$build/bin/vellum" set "$sample" Title="Quenbrook sample" Artist="The vellum host" Track=1 Genre=Jazz
"$build/bin/vellum" show "$sample"
# The same sample tagged from Python through the extension module beside vellum.
/usr/bin/python3 host/python/examples/tag_file.py "$sample"
