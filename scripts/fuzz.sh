#!/usr/bin/env bash
# Builds the link fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/fuzz and runs it for SECONDS (default 60) on the generated seed corpus and what
# earlier runs learnt (build/fuzz/corpus). Inputs up to 64 KiB (-max_len), 10 s per input
# (-timeout), 2 GiB of memory per process (-rss_limit_mb). Failing inputs land in
# build/fuzz/crashes; the log is build/fuzz/fuzz.log (with -jobs or -fork, one log per job in
# build/fuzz as well). Exits non-zero when the fuzzer found a failure.
# Usage: scripts/fuzz.sh [SECONDS] [extra libFuzzer flags...]
#   scripts/fuzz.sh 14400 -fork=8 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
#     four hours in 8 processes that go on after a finding, collecting every one
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
bash scripts/setup.sh
build=$root/build/fuzz  # the preset fuzz's folder
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"
seeds=$build/seeds
corpus=$build/corpus  # what the fuzzer learns, kept between runs
crashes=$build/crashes
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$crashes"
"$build/fuzz/make_seeds" "$seeds"

# The sanitizer settings of the test suite.
eval "$(/usr/bin/python3 scripts/preset_environment.py test)"
status=0
# From the build folder, so that the job logs of -jobs and -fork land there.
(cd "$build" && "$build/fuzz/link_fuzzer" "$corpus" "$seeds" -dict="$root/fuzz/link.dict" -max_len=65536 \
  -timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$crashes/" "$@") 2>"$build/fuzz.log" || status=$?
tail -n 20 "$build/fuzz.log"
if [ "$status" -ne 0 ] || compgen -G "$crashes/*" >/dev/null; then
  echo "fuzz: the fuzzer found a failure (exit $status); inputs in $crashes, log in $build/fuzz.log" >&2
  exit 1
fi
echo "fuzz: no failure in ${seconds}s"
