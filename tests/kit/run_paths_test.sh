#!/usr/bin/env bash
# The run paths of the built and the installed programs and modules: every entry absolute
# or relative to the file's own folder ($ORIGIN) and none empty, which the loader would read
# as the working directory; installed (cmake --install into a temporary prefix), each file
# carries the run path its install names, or none.
#   run_paths_test.sh BUILD [BUILT_FILE INSTALLED_FILE INSTALLED_RUN_PATH]...
set -euo pipefail
build=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/quenbrook-run-paths-XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

run_path() { readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p'; }
failed=0
check_entries() {
  local file=$1 path entry
  path=$(run_path "$file")
  [ -z "$path" ] && return 0
  if [[ $path == :* || $path == *: || $path == *::* ]]; then
    echo "$file: the run path '$path' has an empty entry" >&2
    failed=1
    return 0
  fi
  IFS=: read -ra entries <<<"$path"
  for entry in "${entries[@]}"; do
    if ! [[ $entry == /* || $entry =~ ^\$(ORIGIN|\{ORIGIN\})(/|$) ]]; then
      echo "$file: the run path '$path' has the entry '$entry', relative to the working directory" >&2
      failed=1
    fi
  done
}

while [ $# -ge 3 ]; do
  built=$1 installed=$work/prefix/$2 expected=$3
  shift 3
  [ -n "$(run_path "$built")" ] || { echo "$built: no run path" >&2; failed=1; }
  check_entries "$built"
  check_entries "$installed"
  actual=$(run_path "$installed")
  if [ "$actual" != "$expected" ]; then
    echo "$installed: the run path is '$actual', not '$expected'" >&2
    failed=1
  fi
done
# The platform library, built and installed, needs none; what it has must be as safe.
for library in "$build"/bin/libquenbrook-platform.so* "$work"/prefix/lib*/libquenbrook-platform.so*; do
  check_entries "$library"
done
exit $failed
