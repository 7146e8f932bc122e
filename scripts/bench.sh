#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and runs them: linking 300 generated files
# through the server's tag object and through the tag library alone, late-bound calls
# against v-table calls, large tags (many frames, a large picture), and late-bound Title reads
# from Python against mutagen.
# Usage: scripts/bench.sh [extra Google Benchmark flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENBROOK_BUILD_BENCH=ON \
  -DQUENBROOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel --target link_bench dispatch_bench large_tag_bench
"$build/bench/link_bench" --benchmark_min_time=2 "$@"
"$build/bench/dispatch_bench" "$@"
"$build/bench/large_tag_bench" "$@"
# Late-bound Title reads from Python against mutagen reading the same files.
cmake --build "$build" --parallel --target quenbrook_python vellum make_collection Quenbrook
/usr/bin/python3 bench/python_title_bench.py "$build"
