#!/usr/bin/env bash
# Builds salient-points and runs it on the bundled sample contour, in index mode at precision 2.5.
# The tool needs only cmake and a C++ compiler: the contrast run and the tests, which need OpenCV,
# and regions-from-labels, which needs libtiff and libpng, are left out of this build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh cmake g++ make

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSALIENT_BUILD_TESTS=OFF \
  -DSALIENT_BUILD_CONTRAST=OFF -DSALIENT_BUILD_LABELS=OFF -DSALIENT_BUILD_BENCHMARKS=OFF \
  -DSALIENT_BUILD_FUZZERS=OFF >/dev/null
cmake --build build --parallel "$(nproc)" --target salient-points >/dev/null

build/src/programs/salient-points samples/blob.txt build/blob-salient.txt 2.5 1
echo "--- build/blob-salient.txt:"
cat build/blob-salient.txt
echo
