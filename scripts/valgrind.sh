#!/usr/bin/env bash
# Builds a Debug build without sanitizers in build/valgrind and runs the objects test
# program under valgrind's memcheck; any error or leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/valgrind  # the preset valgrind's folder
cmake --preset valgrind >/dev/null
cmake --build --preset valgrind --parallel "$(nproc)"
valgrind --error-exitcode=1 --leak-check=full \
  --suppressions=tests/valgrind.supp "$build/tests/objects_tests" "$@"
