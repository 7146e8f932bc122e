#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and runs them: the read cost of the server
# against TagLib, the tag library alone and a floor reader (pread the tag, walk its frames),
# in turns over 9 rounds with the median and spread of each and of the ratios, first on tags
# as taggers write them (22-24 frames, a 30 KB cover in every tenth file, ID3v1 on every
# second; ID3v2.3, the same rewritten as ID3v2.4 by mutagen, generated ID3v2.4, and files
# that all hold a cover), then side by side on the same generated files (Link
# plus the seven properties and the frame count, by v-table and late-bound; bytes read;
# saves; a growing save against cp and fsync; 10,000 linked tags), then linking 300
# generated files through the server's tag object and through the tag library alone,
# late-bound calls against v-table calls, large tags (many frames, a large picture), the
# memory of `vellum show` on a tag of 100,000 small frames, and
# late-bound Title reads from Python against mutagen.
# TagLib (Debian's libtag1-dev) is installed here for the comparison only: nothing of the
# server links it.
# Usage: scripts/bench.sh [extra Google Benchmark flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if ! dpkg-query -W -f='${Status}' libtag1-dev 2>/dev/null | grep -q "install ok installed"; then
  echo "bench: installing libtag1-dev (the TagLib comparison only)"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends libtag1-dev
fi
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENBROOK_BUILD_BENCH=ON \
  -DQUENBROOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel --target read_cost_bench link_bench dispatch_bench large_tag_bench
"$build/bench/read_cost_bench"
"$build/bench/link_bench" --benchmark_min_time=2 "$@"
"$build/bench/dispatch_bench" "$@"
"$build/bench/large_tag_bench" "$@"
cmake --build "$build" --parallel --target many_frames_memory
"$build/bench/many_frames_memory"
# Late-bound Title reads from Python against mutagen reading the same files.
cmake --build "$build" --parallel --target quenbrook_python vellum make_collection Quenbrook
/usr/bin/python3 bench/python_title_bench.py "$build"
