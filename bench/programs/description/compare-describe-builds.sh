#!/usr/bin/env bash
# Whole describe-regions and contrast runs of this checkout beside those of another commit, side
# by side in one run on this machine: for each input and thread count the two builds alternate,
# best and median of ROUNDS each, and every descriptor file and console of the new build is
# compared byte for byte with the old one's (a difference stops the script). One command, from the
# checkout:
#   BASE=0be337e bash bench/programs/description/compare-describe-builds.sh
#   BASE=0be337e ROUNDS=7 RUN_THREADS="1 2 4 8 15" JOBS=4 \
#     bash bench/programs/description/compare-describe-builds.sh
# The old commit is taken with git archive into a folder of its own and built as this one is
# (Release, benchmarks on); the inputs are written by this checkout's description_bench, and any
# build's runs them. INPUTS picks some of regions500, region20000 and segmentation.
# Not part of the tests: the figures depend on the machine and on what else it runs.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
base="${BASE:?BASE names the commit to compare with}"
rounds="${ROUNDS:-5}"
jobs="${JOBS:-4}"
cores="$(nproc)"
run_threads="${RUN_THREADS:-1 2 4 8 $cores}"
work="$(mktemp -d "${TMPDIR:-/tmp}/salient-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT

build() {
  local from=$1 into=$2
  cmake -S "$from" -B "$into" -DCMAKE_BUILD_TYPE=Release -DSALIENT_BUILD_TESTS=OFF \
    -DSALIENT_BUILD_BENCHMARKS=ON -DSALIENT_BUILD_CONTRAST=ON >/dev/null
  cmake --build "$into" -j "$jobs" --target description_bench contrast_description_bench \
    >/dev/null
}
# OLD_BUILD and NEW_BUILD name build folders made so already, to be used as they are.
if [[ -n ${OLD_BUILD:-} ]]; then
  ln -s "$(realpath "$OLD_BUILD")" "$work/old-build"
else
  mkdir "$work/old-source"
  git -C "$source_dir" archive "$base" | tar -x -C "$work/old-source"
  build "$work/old-source" "$work/old-build"
fi
if [[ -n ${NEW_BUILD:-} ]]; then
  ln -s "$(realpath "$NEW_BUILD")" "$work/new-build"
else
  build "$source_dir" "$work/new-build"
fi

# A build's bench, where its tree has it: bench/programs/description/ now, bench/ in a build of a
# commit from before the benchmarks took the layout of the code they time.
bench_of() { # build-folder executable-name
  if [[ -x $1/bench/programs/description/$2 ]]; then
    echo "$1/bench/programs/description/$2"
  else
    echo "$1/bench/$2"
  fi
}
old_describe=$(bench_of "$work/old-build" description_bench)
old_contrast=$(bench_of "$work/old-build" contrast_description_bench)
new_describe=$(bench_of "$work/new-build" description_bench)
new_contrast=$(bench_of "$work/new-build" contrast_description_bench)

echo "== $(git -C "$source_dir" rev-parse --short HEAD) against $base, $cores cores," \
  "$(date -u +%FT%TZ), load average $(cut -d' ' -f1-3 /proc/loadavg)"
mkdir "$work/in"
"$new_describe" inputs "$work/in"
mkdir "$work/contrast"
cp "$work/in/regions500.region" "$work/contrast/img2.region"
"$new_contrast" image "$work/contrast"
inputs="${INPUTS:-regions500 region20000 segmentation}"

# One run of `kind` (describe or contrast) with build `which` on `input` at `threads` threads in a
# folder of its own; prints its seconds.
run_one() {
  local kind=$1 which=$2 input=$3 threads=$4
  local dir="$work/out/$kind-$input-$threads/$which"
  local describe=$old_describe contrast=$old_contrast
  [[ $which == new ]] && describe=$new_describe contrast=$new_contrast
  rm -rf "$dir"
  mkdir -p "$dir"
  if [[ $kind == describe ]]; then
    (cd "$dir" && "$describe" run "$work/in" "$dir" "$input" \
      auto "$threads" </dev/null) | cut -d' ' -f1
  else
    (cd "$dir" && "$contrast" run "$work/contrast/" \
      "$work/contrast/" "$dir/" auto "$threads" </dev/null) | cut -d' ' -f1
  fi
}

stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%.4f %.4f\n", v[1], v[int((NR + 1) / 2)] }'; }

echo
echo "| run | input | threads | old best s | new best s | old median s | new median s |" \
  "old / new (best) |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for kind in describe contrast; do
  list=$inputs
  [[ $kind == contrast ]] && list="img2"
  for input in $list; do
    for threads in $run_threads; do
      : >"$work/old.txt"
      : >"$work/new.txt"
      for ((round = 0; round < rounds; ++round)); do
        # Alternating which goes first, so that neither always runs on a warmer machine.
        if ((round % 2 == 0)); then order="old new"; else order="new old"; fi
        for which in $order; do run_one "$kind" "$which" "$input" "$threads" >>"$work/$which.txt"; done
        dir="$work/out/$kind-$input-$threads"
        for file in "$dir/old"/*; do
          if ! cmp -s "$file" "$dir/new/$(basename "$file")"; then
            echo "DIFFERENCE: $kind $input on $threads threads: $(basename "$file")" >&2
            exit 1
          fi
        done
      done
      read -r old_best old_median < <(stats <"$work/old.txt")
      read -r new_best new_median < <(stats <"$work/new.txt")
      awk -v k="$kind" -v i="$input" -v t="$threads" -v ob="$old_best" -v nb="$new_best" \
        -v om="$old_median" -v nm="$new_median" \
        'BEGIN { printf "| %s | %s | %d | %.4f | %.4f | %.4f | %.4f | %.2f |\n", k, i, t, ob, nb, om, nm, ob / nb }'
    done
  done
done
echo
echo "Every descriptor file, gradientMag.png and console of the new build identical to the old" \
  "build's. Load average at the end $(cut -d' ' -f1-3 /proc/loadavg)."
