#!/usr/bin/env bash
# Lays out every C and C++ source (scripts/format_files.sh) as .clang-format says, in place.
#   scripts/format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/format_files.sh
format_files -z | xargs -0 "$clang_format" -i
