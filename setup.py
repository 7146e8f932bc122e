"""The build of the quenbrook package behind pyproject.toml: the project's CMake builds the
extension module for the interpreter that runs pip (with the platform library and the stub it
needs), installs the package's files and the platform library beside them, and setuptools
makes the wheel of that folder. CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as lists:
        return re.search(r"project\(Quenbrook VERSION ([0-9.]+)", lists.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        stage = os.path.join(os.path.abspath(self.build_temp), "stage")
        package = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", SOURCE, "-B", build, *generator, "-DCMAKE_BUILD_TYPE=Release",
                        "-DQUENBROOK_BUILD_TESTS=OFF", "-DPython3_EXECUTABLE=" + sys.executable,
                        "-DQUENBROOK_PYTHON_INSTALL_DIR=."], check=True)
        # What the python component installs: the package, and its documents' changelog.
        subprocess.run(["cmake", "--build", build, "--target", "quenbrook_python", "quenbrook_changelog"], check=True)
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run(["cmake", "--install", build, "--component", "python", "--prefix", stage], check=True)
        os.makedirs(package, exist_ok=True)
        for name in os.listdir(os.path.join(stage, "quenbrook")):
            shutil.copy(os.path.join(stage, "quenbrook", name), os.path.join(package, name))
        # The platform library under its soname, where the extension's $ORIGIN finds it.
        output = os.path.join(build, "bin")
        soname = next(n for n in sorted(os.listdir(output)) if re.fullmatch(r"libquenbrook-platform\.so\.[0-9]+", n))
        shutil.copy(os.path.join(output, soname), os.path.join(package, soname))


setup(version=project_version(),
      ext_modules=[Extension("quenbrook._quenbrook", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
