"""The wheel's build step: the project's CMake configures and builds the extension
salient_points._core alone, for the interpreter that runs this build, and the wheel holds the
package salient_points as the tree has it in src/python/salient_points (its __init__.py, its stub
__init__.pyi and py.typed) with that extension beside them, the layout the CMake build and install
give too. A package, not a single-file module: type checkers read the stub of an installed package
marked py.typed, and have no such rule for a stub beside a single-file module.

The version is the one of CMakeLists.txt's project() line. CMAKE_BUILD_PARALLEL_LEVEL sets the
build's jobs (else every core this process may run on); SALIENT_CMAKE_ARGS adds configure
arguments, e.g. "-DCMAKE_BUILD_TYPE=RelWithDebInfo"."""

import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(\s*salient_points\s+VERSION\s+([0-9][0-9.]*)", text, re.M)
    if not found:
        raise RuntimeError("CMakeLists.txt has no project(salient_points VERSION ...) line")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds each extension with the project's CMake instead of setuptools' compiler."""

    def build_extension(self, ext):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        # The module alone: the tests, benchmarks, fuzz targets and the contrast run stay off, so
        # that nothing but pybind11, the interpreter's headers and numpy is needed.
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DSALIENT_BUILD_PYTHON=ON",
            f"-DSALIENT_PYTHON={sys.executable}",
            "-DSALIENT_BUILD_TESTS=OFF",
            "-DSALIENT_BUILD_BENCHMARKS=OFF",
            "-DSALIENT_BUILD_FUZZERS=OFF",
            "-DSALIENT_BUILD_CONTRAST=OFF",
            "-DSALIENT_BUILD_LABELS=OFF",
            *shlex.split(os.environ.get("SALIENT_CMAKE_ARGS", "")),
        ]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "salient_points_python",
                        "--parallel", jobs], check=True)
        built = (build_dir / "src" / "python" / "salient_points" /
                 ("_core" + sysconfig.get_config_var("EXT_SUFFIX")))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    ext_modules=[Extension("salient_points._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # The package alone, from src/python/salient_points: nothing else of the tree is Python.
    packages=["salient_points"],
    # The package's folder alone, not src/python as the root of every package: setuptools writes
    # its .egg-info in that root, which is then the checkout's top, as /.gitignore expects.
    package_dir={"salient_points": "src/python/salient_points"},
    package_data={"salient_points": ["__init__.pyi", "py.typed"]},
    py_modules=[],
    # setuptools' own folder would be build/, the sample script's CMake build.
    options={"build": {"build_base": "build-wheel"}},
)
