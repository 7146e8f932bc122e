#!/usr/bin/env bash
# Start-up through the registered server against the minimal tag-library program, in turns:
# each round runs every contender the same number of times on the same file; the table
# gives each one's median over the rounds and its spread (lowest to highest round). Then the
# cost of making objects in one process (tag_reuse_bench) and of late binding (dispatch_bench).
# Usage: scripts/bench-startup.sh [ROUNDS] [RUNS PER ROUND]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
runs=${2:-100}
build=${QUENBROOK_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENBROOK_BUILD_BENCH=ON \
  -DQUENBROOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel 4 --target vellum vellum_manual quenbrook_changelog make_collection minimal_tag_reader tag_reuse_bench \
  dispatch_bench Quenbrook >/dev/null
work=$(mktemp -d /tmp/quenbrook-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT
# vellum as installed, as its users run it.
cmake --install "$build" --prefix "$work/prefix" --component runtime >/dev/null
vellum=$work/prefix/bin/vellum
export QUENBROOK_REGISTRY=$work/registry.db QUENBROOK_MACHINE_REGISTRY=$work/machine-registry.db
"$vellum" register --user >/dev/null
"$build/bench/make_collection" "$work/music" 300 >/dev/null
files=("$work"/music/*.mp3)
one=${files[0]}

# Microseconds per process of running the command `runs` times.
per_run() {
  local start end i
  start=$(date +%s%N)
  for ((i = 0; i < runs; ++i)); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(((end - start) / 1000 / runs))
}
declare -a show minimal
for ((r = 0; r < rounds; ++r)); do
  show+=("$(per_run "$vellum" show "$one")")
  minimal+=("$(per_run "$build/bench/minimal_tag_reader" "$one")")
done
source bench/round_summary.sh
summary() { summary_in us "$@"; }
echo "one file per process, $rounds rounds of $runs runs in turns: median (lowest-highest round)"
echo "  vellum show FILE              $(summary "${show[@]}")"
echo "  minimal tag-library program   $(summary "${minimal[@]}")"
echo "  ratio of the medians          $(ratio_of_medians show minimal)x"
echo "one process over the 300 files:"
"$build/bench/tag_reuse_bench" "${files[@]}" | sed 's/^/  /'
echo "late binding against the v-table:"
"$build/bench/dispatch_bench" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '_(median|stddev) ' | sed 's/^/  /'
