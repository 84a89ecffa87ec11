#!/usr/bin/env bash
# README's install command, taken from README by its marker and run as written after
# scripts/run-sample.sh, in a copy of the source tree with HOME a temporary folder: every program
# scripts/installed-programs.txt names must then be an executable in $HOME/.local/bin.
# Usage: readme_install_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
# shellcheck source=../../testing/support/readme_commands.sh
source "$source_dir/testing/support/readme_commands.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/readme-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir "$tree" "$work/home"

copy_checkout "$source_dir" "$tree"

block=$(doc_block "$tree/README.md" install-command)

# Both scripts build with "$(nproc)" jobs; coreutils' nproc honours OMP_NUM_THREADS, which keeps
# this test's builds to a few of the machine's cores while the other tests run.
export OMP_NUM_THREADS=${SALIENT_INSTALL_TEST_JOBS:-4}

run_logged "scripts/run-sample.sh" "$work/sample.log" bash scripts/run-sample.sh
run_logged "README's install command" "$work/install.log" \
  env HOME="$work/home" bash -euo pipefail -c "$block"

mapfile -t programs < <(grep -Ev '^(#|$)' "$tree/scripts/installed-programs.txt")
missing=0
for exe in "${programs[@]}"; do
  if [ ! -x "$work/home/.local/bin/$exe" ]; then
    echo "README's install command does not install bin/$exe"
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1
echo "README's install command installs the ${#programs[@]} programs under \$HOME/.local/bin"
