#!/usr/bin/env bash
# `pip install .` as a user does it without a package index: a virtual environment of
# Debian's python3 made with --system-site-packages, `pip install --no-build-isolation .`
# (setup.py builds the package through CMake), then the Python tests run with the module
# from that install, against the server and tools of the sanitizer build BUILD.
#   scripts/test_python_install.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/test}")
venv=$build/python-venv
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} \
  "$venv/bin/pip" install --no-build-isolation --no-index --quiet .
# The installed package, not the build tree's.
installed=$(cd /tmp && "$venv/bin/python" -c 'import quenbrook.__init__ as q, os; print(os.path.dirname(q.__file__))')
case "$installed" in
  "$venv"/*) ;;
  *) echo "test_python_install: quenbrook comes from $installed, not from the virtual environment" >&2; exit 1 ;;
esac
for file in __init__.pyi py.typed libquenbrook-platform.so.1; do
  [ -f "$installed/$file" ] || { echo "test_python_install: $file is not installed" >&2; exit 1; }
done
# The server and the tests' tools are instrumented, the interpreter and the installed module
# are not: the sanitizer's runtime goes first (tests/python/CMakeLists.txt does the same).
preload=""
if readelf -d "$build/bin/Quenbrook.so" | grep -q 'libasan'; then
  preload="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so.6)"
fi
cd tests/python
env PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$PWD" \
  QUENBROOK_TEST_VELLUM="$build/bin/vellum" QUENBROOK_TEST_MODULE="$build/bin/Quenbrook.so" \
  QUENBROOK_TEST_MAKE_SAMPLE="$build/tools/mp3gen/make-sample" QUENBROOK_TEST_SOURCE_DIR="$(cd ../.. && pwd)" \
  LD_PRELOAD="$preload" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
  "$venv/bin/python" -m unittest discover -s . -p 'test_*.py'
