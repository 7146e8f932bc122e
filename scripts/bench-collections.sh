#!/usr/bin/env bash
# vellum over a collection (Release build in build/bench): 1,000 generated files
# (bench/bench_files.h) shown in one call against Debian's id3v2 started per file and
# mutagen's mid3v2 given all files in one call; Title set over all of them in one call
# against mid3v2 -t, every file checked by mutagen afterwards; one file per process
# against a minimal program that links the tag library; where a one-file run's time goes;
# one tag object reused against a new one per file. Prints the figures; asserts nothing.
#   scripts/bench-collections.sh [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
count=${1:-1000}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENBROOK_BUILD_BENCH=ON \
  -DQUENBROOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel --target vellum make_collection minimal_tag_reader startup_phases \
  tag_reuse_bench >/dev/null
vellum=$build/bin/vellum
work=$(mktemp -d /tmp/quenbrook-collection-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUENBROOK_REGISTRY=$work/registry.db QUENBROOK_MACHINE_REGISTRY=$work/machine-registry.db
"$vellum" register --user >/dev/null
"$build/bench/make_collection" "$work/music" "$count"
files=("$work"/music/*.mp3)

# Milliseconds the command takes, its output discarded.
elapsed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
per_file() { echo "scale=4; $1 / 1000 / $2" | bc; }
ratio() { echo "scale=2; $1 / $2" | bc; }
each_file() { local tool=$1; shift; for f in "${files[@]}"; do "$tool" "$@" "$f"; done; }

# Warm the page cache and the interpreter.
"$vellum" show --quiet "${files[@]}" >/dev/null
mid3v2 --list "${files[0]}" >/dev/null

show=$(elapsed "$vellum" show --quiet "${files[@]}")
json=$(elapsed "$vellum" show --quiet --json "${files[@]}")
id3v2_each=$(elapsed each_file id3v2 -l)
mid3v2_all=$(elapsed mid3v2 --list "${files[@]}")
echo "show $count files                               ms per file"
echo "  vellum show, one call                         $(per_file "$show" "$count")"
echo "  vellum show --json, one call                  $(per_file "$json" "$count")"
echo "  id3v2 -l, one process per file                $(per_file "$id3v2_each" "$count")   ($(ratio "$id3v2_each" "$show")x vellum)"
echo "  mid3v2 --list, one call                       $(per_file "$mid3v2_all" "$count")   ($(ratio "$mid3v2_all" "$show")x vellum)"

cp -r "$work/music" "$work/by-vellum"
cp -r "$work/music" "$work/by-mid3v2"
set_vellum=$(elapsed "$vellum" set --quiet "$work"/by-vellum/*.mp3 Title=x)
set_mid3v2=$(elapsed mid3v2 -t x "$work"/by-mid3v2/*.mp3)
/usr/bin/python3 - "$work/by-vellum" "$work/by-mid3v2" <<'PY'
import glob, sys
from mutagen.id3 import ID3
# The server's property puts keep their documented convention: a U+FEFF before the text.
for folder in sys.argv[1:]:
    wrong = [f for f in sorted(glob.glob(folder + "/*.mp3")) if str(ID3(f)["TIT2"].text[0]).lstrip("\ufeff") != "x"]
    if wrong:
        sys.exit(f"mutagen: {len(wrong)} files in {folder} do not have the title x, e.g. {wrong[0]}")
PY
echo "set Title=x on $count files (checked by mutagen)  ms per file"
echo "  vellum set, one call                          $(per_file "$set_vellum" "$count")"
echo "  mid3v2 -t x, one call                         $(per_file "$set_mid3v2" "$count")   ($(ratio "$set_mid3v2" "$set_vellum")x vellum)"

runs=300
one=${files[0]}
per_process_vellum=$(elapsed bash -c "for i in \$(seq $runs); do '$vellum' show '$one'; done >/dev/null")
per_process_minimal=$(elapsed bash -c "for i in \$(seq $runs); do '$build/bench/minimal_tag_reader' '$one'; done >/dev/null")
per_process_true=$(elapsed bash -c "for i in \$(seq $runs); do /bin/true; done")
echo "one file per process ($runs runs)                 ms per run"
echo "  vellum show FILE                              $(per_file "$per_process_vellum" "$runs")   ($(ratio "$per_process_vellum" "$per_process_minimal")x the minimal program)"
echo "  minimal tag-library program                   $(per_file "$per_process_minimal" "$runs")"
echo "  /bin/true                                     $(per_file "$per_process_true" "$runs")"
echo "where one vellum run spends its time after main:"
"$build/bench/startup_phases" "$one" "$runs" | sed 's/^/  /'
echo "one process over the $count files:"
"$build/bench/tag_reuse_bench" "${files[@]}" | sed 's/^/  /'
