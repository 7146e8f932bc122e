#!/usr/bin/env bash
# Checks that every C and C++ source (scripts/format_files.sh) is laid out as .clang-format
# says, and names the files that are not; scripts/format.sh lays them out.
#   scripts/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/format_files.sh
mapfile -t offenders < <(format_files -z | xargs -0 "$clang_format" --dry-run -Werror 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#offenders[@]} -gt 0 ]; then
  printf '  %s\n' "${offenders[@]}" >&2
  echo "check_format: ${#offenders[@]} of $(format_files | wc -l) files differ from .clang-format;" \
    "scripts/format.sh lays them out" >&2
  exit 1
fi
echo "check_format: $(format_files | wc -l) files as .clang-format lays them out"
