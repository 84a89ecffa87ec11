#!/usr/bin/env bash
# README's install command, taken from README by its marker and run as written after
# scripts/run-sample.sh, in a copy of the source tree with HOME a temporary folder: every program
# scripts/installed-programs.txt names must then be an executable in $HOME/.local/bin.
# Usage: readme_install_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/readme-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir "$tree" "$work/home"

# The checkout without its history and its build folders, so that nothing here reads or writes a
# developer's build/.
find "$source_dir" -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git -exec cp -a {} "$tree" \;

# The fenced block right after the marker line.
block=$(awk '
  inBlock && /^```$/ { exit }
  inBlock { print }
  marked && !inBlock { if ($0 == "```sh") { inBlock = 1 } else { exit } }
  /^<!-- install-command:/ { marked = 1 }
' "$tree/README.md")
if [ -z "$block" ]; then
  echo "README has no sh block right after its <!-- install-command: ... --> line"
  exit 1
fi

# Both scripts build with "$(nproc)" jobs; coreutils' nproc honours OMP_NUM_THREADS, which keeps
# this test's builds to a few of the machine's cores while the other tests run.
export OMP_NUM_THREADS=${SALIENT_INSTALL_TEST_JOBS:-4}

run_logged() {
  local what=$1 log=$2
  shift 2
  if ! (cd "$tree" && "$@") >"$log" 2>&1 </dev/null; then
    tail -n 40 "$log"
    echo "$what failed"
    exit 1
  fi
}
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
