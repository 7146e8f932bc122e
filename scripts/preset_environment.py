#!/usr/bin/python3
"""Prints the environment of a test preset of CMakePresets.json as shell exports, for the
programs the scripts run outside ctest (the fuzzer, the stress trials, the Python install):
the presets are the one place the sanitizer settings are written.
  eval "$(/usr/bin/python3 scripts/preset_environment.py PRESET)"
Follows `inherits` as CMake does (a preset's own value first, then its parents in order) and
expands the macros a preset's environment may use here: ${sourceDir}, ${sourceParentDir},
${sourceDirName}, ${presetName}, ${dollar}, $env{NAME} and $penv{NAME}."""
import json
import os
import re
import shlex
import sys

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def environment(presets, name, seen=()):
    if name in seen:
        sys.exit(f"preset_environment: the test preset {name} inherits itself")
    if name not in presets:
        sys.exit(f"preset_environment: no test preset {name} in CMakePresets.json")
    preset = presets[name]
    parents = preset.get("inherits", [])
    if isinstance(parents, str):
        parents = [parents]
    merged = {}
    for parent in reversed(parents):
        merged.update(environment(presets, parent, seen + (name,)))
    merged.update(preset.get("environment", {}))
    return merged


def expand(value, preset_name, environ):
    macros = {
        "sourceDir": SOURCE_DIR,
        "sourceParentDir": os.path.dirname(SOURCE_DIR),
        "sourceDirName": os.path.basename(SOURCE_DIR),
        "presetName": preset_name,
        "dollar": "$",
    }

    def one(match):
        kind, name = match.group(1), match.group(2)
        if kind == "":
            if name not in macros:
                sys.exit(f"preset_environment: the macro ${{{name}}} is not known here")
            return macros[name]
        # $env{} reads the preset's own environment first, $penv{} the parent process's only.
        if kind == "env" and name in environ:
            return expand(environ[name], preset_name, environ) if environ[name] is not None else ""
        return os.environ.get(name, "")

    return re.sub(r"\$(env|penv|)\{([^}]*)\}", one, value)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: preset_environment.py TEST_PRESET")
    name = sys.argv[1]
    with open(os.path.join(SOURCE_DIR, "CMakePresets.json"), encoding="utf-8") as f:
        presets = {p["name"]: p for p in json.load(f).get("testPresets", [])}
    environ = environment(presets, name)
    for key, value in environ.items():
        if value is None:
            print(f"unset {key}")
        else:
            print(f"export {key}={shlex.quote(expand(value, name, environ))}")


if __name__ == "__main__":
    main()
