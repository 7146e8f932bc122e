#!/usr/bin/env bash
# Sets up the machine, checks the layout of the sources (scripts/check_format.sh) and that
# each room's README.md lists its files (scripts/check_room_files.py), builds the
# project with AddressSanitizer and UndefinedBehaviorSanitizer (the presets of
# CMakePresets.json) and runs the whole test suite and the crash-safety trials
# (tests/stress), installs the Python package with pip in a virtual environment and runs the
# Python tests from there, builds the Debian packages (lintian) and, as root, installs and
# purges them, compares the type library with
# what Wine's runtime reads and what Wine's IDL compiler writes, builds the Winelib module and
# drives it under Wine (registration, VBScript, JScript, a C++ client), builds the module,
# platform, registry and dispatch tests with ThreadSanitizer and runs them, then runs the
# link fuzzer for a minute and the object tests under valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --wine
bash scripts/check_format.sh
# Each room's README.md lists exactly the files of its folder.
/usr/bin/python3 scripts/check_room_files.py
jobs=$(nproc)
# Runs a test preset: every test once, then those labelled quarantine apart (they have failed
# now and then for a cause not yet understood; tests/presets/test_labels.cmake), each run once
# more if it fails, both runs kept in the log. No other failure is retried.
run_tests() {
  ctest --preset "$1" --parallel "$jobs" -LE quarantine
  ctest --preset "$1" --parallel "$jobs" -L quarantine --repeat until-pass:2
}
build=build/test
cmake --preset test >/dev/null
cmake --build --preset test --parallel "$jobs"
run_tests test
# The same sanitizer settings for the programs run outside ctest below.
eval "$(/usr/bin/python3 scripts/preset_environment.py test)"
# `pip install .` in a virtual environment, offline, and the Python tests run from that install.
bash scripts/test_python_install.sh "$build"
# The Debian packages, checked by lintian, then installed and purged again (as root only).
bash scripts/package.sh
bash scripts/test_packages.sh
# Saves killed at random moments, concurrent writers and readers, each file checked by
# mutagen: one minute.
/usr/bin/python3 tests/stress/crash_safety.py "$build/bin/vellum" 60
bash scripts/compare_typelib_with_wine.sh "$build/bin/Quenbrook.tlb" "$build"
bash scripts/compare_typelib_with_widl.sh "$build"
bash scripts/test_wine.sh "$build"

cmake --preset tsan >/dev/null
cmake --build --preset tsan --parallel "$jobs"
run_tests tsan

# The link fuzzer for a minute (clang, libFuzzer) and the object tests under valgrind.
bash scripts/fuzz.sh 60
bash scripts/valgrind.sh
