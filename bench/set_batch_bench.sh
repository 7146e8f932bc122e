#!/usr/bin/env bash
# A durable `vellum set -r` over a folder of 300 files against mutagen's mid3v2 (which
# flushes nothing), in turns, several rounds, each on a fresh copy of the collection; then
# the writer's own durable writes in place of as many files, each alone against all of
# them together (group_commit_bench). Prints the median and the spread; asserts nothing.
# With BEFORE=BUILD_DIR (a Release build of an earlier commit), that build's vellum takes
# its turns too, registered in a store of its own.
#   [BEFORE=BUILD_DIR] bench/set_batch_bench.sh [FILES] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-300}
rounds=${2:-7}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENBROOK_BUILD_BENCH=ON \
  -DQUENBROOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel 4 --target vellum Quenbrook make_collection group_commit_bench >/dev/null
vellum=$build/bin/vellum
# The collection lives beside the build, on the file system the saves are measured on.
work=$(mktemp -d "$PWD/$build/set-batch-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUENBROOK_REGISTRY=$work/registry.db QUENBROOK_MACHINE_REGISTRY=$work/machine-registry.db
"$vellum" register --user >/dev/null
"$build/bench/make_collection" "$work/music" "$count"
# The page cache and the interpreter warmed.
"$vellum" show --quiet -r "$work/music" >/dev/null
mid3v2 --list "$work/music/0000.mp3" >/dev/null

microseconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
fresh_copy() { rm -rf "$work/copy"; cp -r "$work/music" "$work/copy"; sync; }

before=${BEFORE:-}
if [ -n "$before" ]; then
  QUENBROOK_REGISTRY=$work/before.db "$before/bin/vellum" register --user >/dev/null
fi
vellum_times=() no_v1_times=() before_times=() mid3v2_times=()
for round in $(seq "$rounds"); do
  fresh_copy
  vellum_times+=("$(microseconds "$vellum" set --quiet -r "$work/copy" "Title=round $round")")
  fresh_copy
  no_v1_times+=("$(microseconds "$vellum" set --quiet --no-v1 -r "$work/copy" "Title=round $round")")
  if [ -n "$before" ]; then
    fresh_copy
    before_times+=("$(QUENBROOK_REGISTRY=$work/before.db microseconds "$before/bin/vellum" set --quiet -r "$work/copy" \
      "Title=round $round")")
  fi
  fresh_copy
  mid3v2_times+=("$(microseconds mid3v2 -t "round $round" "$work"/copy/*.mp3)")
done
source bench/round_summary.sh
summary() { summary_in ms "$@"; }
echo "set Title on $count files, $rounds rounds in turns: median (min-max)"
echo "  vellum set -r, durable            $(summary "${vellum_times[@]}")"
echo "  vellum set -r --no-v1, durable    $(summary "${no_v1_times[@]}")"
[ -n "$before" ] && echo "  $before vellum set -r    $(summary "${before_times[@]}")"
echo "  mid3v2 -t, no flush               $(summary "${mid3v2_times[@]}")"
echo "  ratio vellum / mid3v2             $(ratio_of_medians vellum_times mid3v2_times)"
mkdir -p "$work/writes"
"$build/bench/group_commit_bench" "$work/writes" "$count" "$rounds"
