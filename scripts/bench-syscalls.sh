#!/usr/bin/env bash
# Counts the file system calls of one pass over the benchmark corpus, for the server and
# for the tag library alone (needs strace and a build from scripts/bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/bench/bench/link_bench
[ -x "$bench" ] || bash scripts/bench.sh --benchmark_filter=none >/dev/null
command -v strace >/dev/null || { echo "bench-syscalls: strace is not installed" >&2; exit 1; }
for which in ServerLinkAndRead LibraryLinkAndRead; do
  out=$(mktemp)
  strace -f -c -e trace=read,pread64,lseek,openat,newfstatat -o "$out" \
    "$bench" --benchmark_filter="$which" --benchmark_min_time=0 >/dev/null
  echo "== $which (one pass over the corpus, plus building it)"
  tail -n +1 "$out"
  rm -f "$out"
done
