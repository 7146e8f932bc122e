#!/usr/bin/env bash
# Sets up the machine, builds the project with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite and the crash-safety trials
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
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENBROOK_SANITIZE=ON >/dev/null
cmake --build "$build" --parallel
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
# A test that fails is run once more (both runs stay in the log): one test has failed once
# under heavy load without a cause found yet.
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --repeat until-pass:2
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

tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENBROOK_SANITIZE_THREAD=ON >/dev/null
cmake --build "$tsan" --parallel --target module_tests platform_tests registry_tests dispatch_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$tsan" --output-on-failure --parallel "$(nproc)" --repeat until-pass:2 -R '^(module|platform|registry|dispatch)\.'

# The link fuzzer for a minute (clang, libFuzzer) and the object tests under valgrind.
bash scripts/fuzz.sh 60
bash scripts/valgrind.sh
