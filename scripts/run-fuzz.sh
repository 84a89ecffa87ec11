#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++, replays the regression inputs, then fuzzes each target
# for FUZZ_SECONDS (default 30) on a copy of its seed corpus in the build folder, so the checked-in
# files never change. A crash, a sanitizer report, a leak or a time-out fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh cmake clang libclang-rt-14-dev make \
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libtiff-dev libpng-dev

seconds=${FUZZ_SECONDS:-30}
build=build-fuzz
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALIENT_WERROR=ON \
  -DSALIENT_BUILD_TESTS=OFF -DSALIENT_BUILD_FUZZERS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for exe in "$build"/fuzz/*_fuzz; do
  target=$(basename "$exe" _fuzz)
  regressions=(fuzz/regressions/"$target"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: replaying ${#regressions[@]} regression inputs"
    "$exe" -runs=1 "${regressions[@]}" >"$build/$target-replay.log" 2>&1 ||
      { cat "$build/$target-replay.log"; exit 1; }
  fi
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  rm -rf "$corpus" && mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$target"/* "$corpus"/
  echo "== $target: fuzzing for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$build/$target-fuzz.log" 2>&1; then
    tail -n 60 "$build/$target-fuzz.log"
    echo "$target: failure; the input is in $artifacts"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target-fuzz.log" || true
  echo "corpus: $(ls "$corpus" | wc -l) inputs"
done
