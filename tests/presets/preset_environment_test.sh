#!/usr/bin/env bash
# scripts/preset_environment.py exports the settings ctest gives the tests of a preset: run
# through `ctest --preset test` (or quick), this test's own sanitizer settings are the ones it
# prints for that preset. The suppressions file it names is this tree's; an unknown preset is
# refused.
#   preset_environment_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
environment() { (cd /tmp && /usr/bin/python3 "$source_dir/scripts/preset_environment.py" "$1"); }
fail() { echo "preset_environment_test: $*" >&2; exit 1; }
# Set by the sanitizer presets; unset when ctest runs without a preset.
preset=${QUENBROOK_TEST_PRESET:-test}
exported=$(environment "$preset")
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS QUENBROOK_TEST_PRESET; do
  grep -q "^export $name=" <<<"$exported" || fail "no $name in the preset $preset"
  if [ -n "${QUENBROOK_TEST_PRESET:-}" ]; then
    grep -qxF "export $name=${!name}" <<<"$exported" || fail "$name is ${!name} here, not what the script exports"
  fi
done
(eval "$exported"; [ "${LSAN_OPTIONS%%:*}" = "suppressions=$source_dir/tests/lsan.supp" ]) ||
  fail "the suppressions are not $source_dir/tests/lsan.supp"
[ -f "$source_dir/tests/lsan.supp" ] || fail "no suppressions file at $source_dir/tests/lsan.supp"
environment tsan | grep -q '^export TSAN_OPTIONS=' || fail "tsan has no TSAN_OPTIONS"
if environment no-such-preset >/dev/null 2>&1; then fail "an unknown preset was accepted"; fi
echo "preset_environment_test: the settings of the preset $preset as ctest gives them"
