#!/usr/bin/env bash
# The description runs and their beam descriptors against the literal loop (DescriptorKernel::
# kLiteral on one thread, the reference every path is held to), side by side in one run on this
# machine: the descriptors alone in-process, then whole describe-regions and contrast runs, each
# run its own process (its peak memory measured), every output file, array and console compared
# byte for byte with the literal run's; a difference stops the script. One command, from
# the checkout:
#   bash bench/programs/description/run-describe-bench.sh   # Release build in build-bench/,
#                                                           # about 12-15 minutes
#   ROUNDS=11 LITERAL_ROUNDS=3 THREADS="2 4 8" RUN_THREADS="4" BUILD_DIR=build-bench JOBS=6 \
#     bash bench/programs/description/run-describe-bench.sh
# A literal run takes 15 to 50 s, so the literal path runs in only the first LITERAL_ROUNDS of the
# ROUNDS interleaved rounds; every median is over the rounds its variant ran in. THREADS are the
# descriptor benchmark's thread counts and RUN_THREADS the whole runs', besides 1 and every core.
# The whole describe-regions runs take the bench's 500 traced regions, one region of 20,000
# points, and the regions of a 4096 x 4096 Voronoi segmentation as regions-from-labels traces it.
# Not part of the tests: the figures depend on the machine and on what else it runs.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build_dir="$(realpath -m "${BUILD_DIR:-$source_dir/build-bench}")"
rounds="${ROUNDS:-11}"
literal_rounds="${LITERAL_ROUNDS:-3}"
threads_list="${THREADS:-2 4 8}"
run_threads="${RUN_THREADS:-2 4 8}"
jobs="${JOBS:-6}"
cores="$(nproc)"
if ((literal_rounds > rounds)); then rounds=$literal_rounds; fi

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DSALIENT_BUILD_TESTS=OFF \
  -DSALIENT_BUILD_BENCHMARKS=ON -DSALIENT_BUILD_CONTRAST=ON >/dev/null
cmake --build "$build_dir" -j "$jobs" --target description_bench contrast_description_bench \
  >/dev/null
describe="$build_dir/bench/programs/description/description_bench"
contrast="$build_dir/bench/programs/description/contrast_description_bench"

work="$(mktemp -d "${TMPDIR:-/tmp}/salient-describe-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }
commit="$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo 'unknown commit')"
if [[ -n "$(git -C "$source_dir" status --porcelain -- src bench 2>/dev/null)" ]]; then
  commit+=" with uncommitted changes in src/ or bench/"
fi
echo "== $commit, $cores cores for this process, $(date -u +%FT%TZ), load average $(load)"
echo "== ROUNDS=$rounds LITERAL_ROUNDS=$literal_rounds THREADS=\"$threads_list\"" \
  "RUN_THREADS=\"$run_threads\" bash bench/programs/description/run-describe-bench.sh"
echo
echo "== inputs"
"$describe" inputs "$work"
mkdir "$work/contrast"
cp "$work/regions500.region" "$work/contrast/img2.region"
"$contrast" image "$work/contrast"
echo
echo "== descriptors alone (load average $(load))"
"$describe" descriptors "$work" --rounds="$rounds" --literal-rounds="$literal_rounds" \
  --threads="$(tr ' ' ',' <<<"$threads_list")"

# The whole runs: "literal 1" first, then the default path on 1 thread, RUN_THREADS and every core.
variants=("literal 1" "auto 1")
for t in $run_threads "$cores"; do
  if ((t > 1 && t <= cores)) && [[ " ${variants[*]} " != *" auto $t "* ]]; then
    variants+=("auto $t")
  fi
done
times="$work/times.txt"
: >"$times"

# One run of `kind` (describe or contrast) on `base` with `path` and `threads` in a folder of its
# own (gradientMag.png goes to the working directory), its outputs held to the first literal
# run's. Appends "kind base path threads seconds peak_kib" to $times.
run_one() {
  local kind=$1 base=$2 path=$3 threads=$4
  local dir="$work/out/$kind-$base/$path-$threads" ref="$work/out/$kind-$base/reference"
  rm -rf "$dir"
  mkdir -p "$dir"
  local figures
  if [[ $kind == describe ]]; then
    figures="$(cd "$dir" && "$describe" run "$work" "$dir" "$base" "$path" "$threads" </dev/null)"
  else
    figures="$(cd "$dir" && "$contrast" run "$work/contrast/" "$work/contrast/" "$dir/" \
      "$path" "$threads" </dev/null)"
  fi
  echo "$kind $base $path $threads $figures" >>"$times"
  if [[ ! -d $ref ]]; then
    if [[ $path != literal ]]; then
      echo "the first run of $kind $base is not the literal one" >&2
      exit 1
    fi
    cp -r "$dir" "$ref"
    return
  fi
  local file
  for file in "$ref"/*; do
    if ! cmp "$file" "$dir/$(basename "$file")"; then
      echo "DIFFERENCE: $kind $base, path $path on $threads threads:" \
        "$(basename "$file") is not the literal run's" >&2
      exit 1
    fi
  done
}

# Interleaved rounds, each starting one variant later; the literal one only in the first
# LITERAL_ROUNDS, and first in round 0, so that every other run is compared with it.
run_rounds() {
  local kind=$1 base=$2 round k count=${#variants[@]}
  for ((round = 0; round < rounds; ++round)); do
    for ((k = 0; k < count; ++k)); do
      local variant=${variants[(k + round) % count]}
      if [[ $variant == "literal 1" ]] && ((round >= literal_rounds)); then continue; fi
      # shellcheck disable=SC2086  # "path threads"
      run_one "$kind" "$base" $variant
    done
  done
}

median() {
  sort -g | awk '{ v[NR] = $1 }
    END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
maximum() { sort -g | tail -n 1; }

# The table of one kind and input: median seconds, ratios, peak memory, targets.
summarise() {
  local kind=$1 base=$2 title=$3 time_target=$4 memory_target=$5
  local rows literal_s literal_kib one_s variant
  rows="$(awk -v k="$kind" -v b="$base" '$1 == k && $2 == b' "$times")"
  literal_s="$(awk '$3 == "literal" { print $5 }' <<<"$rows" | median)"
  literal_kib="$(awk '$3 == "literal" { print $6 }' <<<"$rows" | maximum)"
  one_s="$(awk '$3 == "auto" && $4 == 1 { print $5 }' <<<"$rows" | median)"
  echo
  echo "$title: medians of interleaved rounds, peak RSS the largest of its runs"
  echo
  echo "| path | threads | runs | s | literal / this | over 1 thread | per thread |" \
    "peak RSS MiB | target |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---|"
  for variant in "${variants[@]}"; do
    local path=${variant% *} threads=${variant#* } s kib n
    s="$(awk -v p="$path" -v t="$threads" '$3 == p && $4 == t { print $5 }' <<<"$rows" | median)"
    n="$(awk -v p="$path" -v t="$threads" '$3 == p && $4 == t' <<<"$rows" | wc -l)"
    kib="$(awk -v p="$path" -v t="$threads" '$3 == p && $4 == t { print $6 }' <<<"$rows" | maximum)"
    awk -v p="$path" -v t="$threads" -v n="$n" -v s="$s" -v kib="$kib" -v ls="$literal_s" \
      -v lkib="$literal_kib" -v one="$one_s" -v cores="$cores" -v tt="$time_target" \
      -v mt="$memory_target" 'BEGIN {
        ratio = ls / s
        printf "| %s | %d | %d | %.3f | %.1f |", p, t, n, s, ratio
        if (p == "auto") printf " %.2f | %.2f |", one / s, one / s / t; else printf " | |"
        printf " %.1f |", kib / 1024
        target = ""
        if (p == "auto" && t == cores && tt > 0)
          target = sprintf(">= %g x: %s", tt, ratio >= tt ? "met" : "NOT MET")
        if (p == "auto" && mt > 0) {
          bound = lkib + 16 * 1024 * t
          target = target (target == "" ? "" : "; ") \
            sprintf("peak <= %.1f MiB: %s", bound / 1024, kib <= bound ? "met" : "NOT MET")
        }
        printf " %s |\n", target
      }'
  done
}

echo
echo "== whole describe-regions runs (load average $(load))"
run_rounds describe regions500
run_rounds describe region20000
run_rounds describe segmentation
echo "every descriptor file and console identical to the literal run's"
echo
echo "== whole contrast runs, 4000 x 3000 image (load average $(load))"
run_rounds contrast img2
echo "every img2.beam_desc, gradientMag.png and console identical to the literal run's"

summarise describe regions500 \
  "describe-regions, 500 traced regions ($(stat -c %s "$work/regions500.region") bytes)" 40 1
summarise describe region20000 "describe-regions, one region of 20,000 points" 0 0
summarise describe segmentation \
  "describe-regions, the $(od -An -tu4 -N4 "$work/segmentation.region" | tr -d ' ') regions of a 4096 x 4096 segmentation" 0 0
summarise contrast img2 "describe-regions-contrast, the 500 regions in a 4000 x 3000 PNG" 25 0
echo
echo "Rounds: $rounds, the literal path in $literal_rounds of them;" \
  "load average at the end $(load)."
