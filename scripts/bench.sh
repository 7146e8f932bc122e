#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and runs them: linking 300 generated files
# through the server's tag object and through the tag library alone, late-bound calls
# against v-table calls, and large tags (many frames, a large picture).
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
