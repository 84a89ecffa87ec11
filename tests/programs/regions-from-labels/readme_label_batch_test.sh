#!/usr/bin/env bash
# README's GNU parallel line over a folder of label images, taken from README by its marker and run
# as written in a fresh folder: three copies of the checkout's sample label image and one file that
# is no image. Each good image must give the region file regions-from-labels writes for it alone
# and a descriptor file, each image a log, and the bad one its line in its log and the console's
# "failed:" line, while the others go on.
# Usage: readme_label_batch_test.sh SOURCE_DIR REGIONS_FROM_LABELS DESCRIBE_REGIONS
set -euo pipefail

source_dir=$1
# shellcheck source=../../testing/support/readme_commands.sh
source "$source_dir/testing/support/readme_commands.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/readme-label-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/labels"
ln -s "$2" "$work/bin/regions-from-labels"
ln -s "$3" "$work/bin/describe-regions"
export PATH="$work/bin:$PATH"

block=$(doc_block "$source_dir/docs/programs.md" label-batch)
for name in a b c; do cp "$source_dir/samples/cells.png" "$work/labels/$name.png"; done
echo "no image" > "$work/labels/bad.png"

fail() { echo "$1"; exit 1; }
console=$(cd "$work" && bash -ec "$block" </dev/null 2>&1) || fail "the block failed: $console"
[ "$console" = "failed: labels/bad.png (see logs/bad.log)" ] ||
  fail "the console says '$console', not the one failed line"
# regions-from-labels' one line for a file that is no label image, naming it.
[ "$(wc -l <"$work/logs/bad.log")" = 1 ] && grep -q "labels/bad.png" "$work/logs/bad.log" ||
  fail "logs/bad.log says '$(cat "$work/logs/bad.log")', not one line naming the image"
[ ! -e "$work/regions/bad.region" ] || fail "the bad image left a region file"
"$2" "$source_dir/samples/cells.png" "$work/alone.region"
for name in a b c; do
  cmp -s "$work/alone.region" "$work/regions/$name.region" ||
    fail "regions/$name.region is not what regions-from-labels writes for the image alone"
  [ -s "$work/descriptors/$name.beam_desc" ] || fail "descriptors/$name.beam_desc is missing"
  grep -qx "numRegions: 6" "$work/logs/$name.log" || fail "logs/$name.log: $(cat "$work/logs/$name.log")"
done
echo "README's parallel line describes every good image and lists the bad one"
