# shellcheck shell=bash
# The project's own C and C++ sources under .clang-format, one name per line (NUL-separated
# with -z): every tracked file of these kinds but the links to others of them (the Winelib
# build's include folder); none is generated or taken from elsewhere.
# Sourced by scripts/check_format.sh and scripts/format.sh.
format_files() {
  local end='\n'
  [ "${1:-}" = -z ] && end='\0'
  git ls-files -s -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
    while IFS= read -r -d '' entry; do
      [ "${entry%% *}" = 120000 ] || printf "%s$end" "${entry#*$'\t'}"
    done
}
# Debian's clang-format 14: another version lays the same code out differently.
clang_format=/usr/bin/clang-format
if ! "$clang_format" --version 2>/dev/null | grep -q 'version 14\.'; then
  echo "format: $clang_format is not clang-format 14 (scripts/setup.sh installs it)" >&2
  exit 1
fi
# A .clang-format it cannot read would otherwise pass every file.
"$clang_format" --dump-config >/dev/null
