#!/usr/bin/env bash
# Checks the formatting (Debian 12's clang-format 14), builds everything with warnings as errors and
# runs every test: the suite as built for users, clang-tidy 14 over src/ with the checked-in
# .clang-tidy, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded
# run of every fuzz target (scripts/run-fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh cmake g++ make libtiff-tools \
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libtiff-dev libpng-dev \
  libgtest-dev libbenchmark-dev clang libclang-rt-14-dev time librsvg2-bin libxml2-utils parallel \
  pybind11-dev python3-dev python3-numpy python3-pytest python3-opencv clang-format-14 clang-tidy-14 \
  python3-setuptools python3-wheel python3-build python3-venv python3-pip mypy \
  python3-dask python3-distributed python3-shapely python3-rasterio python3-geopandas gdal-bin

jobs=$(nproc)

# The project's C++ files as .clang-format lays them out, with the one version that decides.
echo "== formatting"
mapfile -t sources < <(find src tests testing bench fuzz \( -name '*.cpp' -o -name '*.hpp' \) | sort)
clang-format-14 --dry-run --Werror "${sources[@]}"
echo "${#sources[@]} C++ files are formatted as .clang-format says"

echo "== tests"
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALIENT_WERROR=ON \
  -DSALIENT_BUILD_TESTS=ON -DSALIENT_BUILD_BENCHMARKS=ON -DSALIENT_BUILD_PYTHON=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build-tests --parallel "$jobs"
ctest --test-dir build-tests --output-on-failure --parallel "$jobs" </dev/null

# clang-tidy over every translation unit under src/, from the build's compile commands: any
# finding of the checks .clang-tidy turns on fails the run.
echo "== clang-tidy"
if ! run-clang-tidy-14 -p build-tests -j "$jobs" -quiet "$PWD/src/" >build-tests/clang-tidy.log 2>&1; then
  grep -E 'error:|warning:' build-tests/clang-tidy.log || tail -n 40 build-tests/clang-tidy.log
  echo "clang-tidy found the above in src/"
  exit 1
fi
echo "clang-tidy finds nothing in src/"

# The installed layout: every executable scripts/installed-programs.txt names, under bin/.
rm -rf build-tests/install-check
cmake --install build-tests --prefix build-tests/install-check >/dev/null
mapfile -t programs < <(grep -Ev '^(#|$)' scripts/installed-programs.txt)
for exe in "${programs[@]}"; do
  test -x "build-tests/install-check/bin/$exe" || { echo "install misses bin/$exe"; exit 1; }
done
echo "install places the executables under bin/"
# The Python package, for Debian's own interpreter, from the prefix's lib/python3/dist-packages.
PYTHONPATH="build-tests/install-check/lib/python3/dist-packages" /usr/bin/python3 -c \
  'import salient_points, sys; sys.exit("install-check/lib/python3/dist-packages/salient_points/" not in salient_points.__file__)' ||
  { echo "the installed Python package does not load from lib/python3/dist-packages"; exit 1; }
for file in __init__.pyi py.typed; do
  test -f "build-tests/install-check/lib/python3/dist-packages/salient_points/$file" ||
    { echo "install misses the package's salient_points/$file"; exit 1; }
done
echo "install places the Python package, its stub and py.typed under lib/python3/dist-packages"

# OpenCV is loaded only by the contrast run, which needs it for its colour image; regions-from-labels
# reads its labels with libtiff and libpng.
for exe in salient-points describe-regions descriptor-batch write-test-sequence salient-explore \
    make-region-file print-descriptors print-regions regions-from-labels; do
  if ldd "build-tests/install-check/bin/$exe" | grep -q opencv; then
    echo "bin/$exe links OpenCV:"; ldd "build-tests/install-check/bin/$exe" | grep opencv; exit 1
  fi
done
echo "no executable but describe-regions-contrast links OpenCV"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALIENT_WERROR=ON \
  -DSALIENT_BUILD_TESTS=ON -DSALIENT_SANITIZE=ON >/dev/null
cmake --build build-asan --parallel "$jobs"
# AddressSanitizer reserves its shadow memory up front and aborts on a failed allocation by design,
# so the rows that run a program under a memory limit (named ...UnderMemoryLimit) run only above;
# a module built with it cannot load into the system's interpreter, so the Python tests (python.*)
# run only above too.
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs" \
  -E 'UnderMemoryLimit|^python[.]' </dev/null

echo "== fuzz targets"
bash scripts/run-fuzz.sh
