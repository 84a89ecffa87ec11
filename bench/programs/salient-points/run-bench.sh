#!/usr/bin/env bash
# Times salient-points against its baselines and its start-up floor on generated contours, then
# its approximation against cv::approxPolyDP in-process, then its phases in-process. One command,
# from the checkout:
#   bash bench/programs/salient-points/run-bench.sh   # Release build in build-bench/, 11 rounds
#   ROUNDS=5 BUILD_DIR=/tmp/b JOBS=6 PIN_CPUS=3 bash bench/programs/salient-points/run-bench.sh
#   OLD_TOOL=/tmp/base/build/src/programs/salient-points \
#     bash bench/programs/salient-points/run-bench.sh
# PIN_CPUS (a taskset CPU list) pins every timed program, useful on a shared machine; the thread
# timing is never pinned (THREAD_CPUS, a taskset list, limits it instead). OLD_TOOL is the
# salient-points the thread timing compares with, built from an earlier commit (by default this
# build's own, with its default of every core).
# Not part of the tests: it takes two or three minutes and its figures depend on the machine.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build_dir="${BUILD_DIR:-$source_dir/build-bench}"
rounds="${ROUNDS:-11}"
precision="${PRECISION:-2.5}"
jobs="${JOBS:-6}"
pin=()
if [[ -n "${PIN_CPUS:-}" ]]; then pin=(taskset -c "$PIN_CPUS"); fi

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DSALIENT_BUILD_TESTS=OFF \
  -DSALIENT_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build_dir" -j "$jobs" --target salient-points generate_bench_contours \
  literal_baseline startup_floor opencv_startup read_file_only tool_timing thread_timing \
  salient_points_bench approximation_bench >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/salient-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tools="$build_dir/bench/programs/salient-points"
contour_benches="$build_dir/bench/contour"

commit="$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo 'unknown commit')"
if [[ -n "$(git -C "$source_dir" status --porcelain -- src 2>/dev/null)" ]]; then
  commit+=" with uncommitted changes in src/"
fi
echo "== $commit, $(nproc) cores, $(date -u +%FT%TZ)${PIN_CPUS:+, pinned to CPUs $PIN_CPUS}"
echo
# The floor means something only if the loader does for it what it does for the tool.
shared_libraries() { ldd "$1" | awk '{ print $1 }'; }
echo "== shared libraries of salient-points and of the start-up floor"
if ! diff <(shared_libraries "$build_dir/src/programs/salient-points") \
          <(shared_libraries "$tools/startup_floor"); then
  echo "salient-points and startup_floor load different shared libraries" >&2
  exit 1
fi
shared_libraries "$tools/startup_floor" | paste -sd ' '
echo
echo "== contours"
"$tools/generate_bench_contours" "$work"
echo
echo "== whole runs, each program its own process"
"${pin[@]}" "$tools/tool_timing" "$work" "$rounds" "$precision" \
  "$build_dir/src/programs/salient-points" "$tools/literal_baseline" "$tools/startup_floor" \
  "$tools/opencv_startup" "$tools/read_file_only"
echo
echo "== whole runs on 1 to 15 threads against ${OLD_TOOL:-this build on all cores} (bytes compared)"
thread_pin=()
if [[ -n "${THREAD_CPUS:-}" ]]; then thread_pin=(taskset -c "$THREAD_CPUS"); fi
"${thread_pin[@]}" "$tools/thread_timing" "$work" "$rounds" "$precision" \
  "${OLD_TOOL:-$build_dir/src/programs/salient-points}" "$build_dir/src/programs/salient-points"
echo
echo "== approximation in-process against cv::approxPolyDP (vertices compared on every call)"
"${pin[@]}" "$contour_benches/approximation_bench" --bench_dir="$work" --rounds="$rounds"
echo
echo "== phases in-process (fresh memory each run, as a process has it)"
"${pin[@]}" "$tools/salient_points_bench" --bench_dir="$work" --benchmark_min_time=0.5 \
  --benchmark_filter='^(Parse|Read|Approximate|MapIndices|Write|Phases)/'
echo
echo "== parse in-process with memory reused between runs (no first-touch page faults)"
"${pin[@]}" "$tools/salient_points_bench" --bench_dir="$work" --warm_heap --benchmark_min_time=0.5 \
  --benchmark_filter='^(Parse|Read|Phases)/'
