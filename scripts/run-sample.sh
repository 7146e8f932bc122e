#!/usr/bin/env bash
# Sets up the machine, builds the project, makes a sample MP3 and shows its tags through
# the server with the vellum host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBROOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel
sample="$build/sample.mp3"
"$build/tools/mp3gen/make-sample" "$sample"
"$build/bin/vellum" show "$sample"
