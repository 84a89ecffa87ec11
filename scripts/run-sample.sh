#!/usr/bin/env bash
# Builds salient-points and runs it on the bundled sample contour, in index mode at precision 2.5.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh cmake g++ make \
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSALIENT_BUILD_TESTS=OFF >/dev/null
cmake --build build --parallel "$(nproc)" --target salient-points >/dev/null

build/src/app/salient-points samples/blob.txt build/blob-salient.txt 2.5 1
echo "--- build/blob-salient.txt:"
cat build/blob-salient.txt
echo
