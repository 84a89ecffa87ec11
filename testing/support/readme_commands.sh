# What the tests that run README's commands as written share; sourced by bash.

# copy_checkout SOURCE DEST: the checkout at SOURCE copied into the folder DEST without its history,
# its build folders and what pip leaves, so that nothing a test runs reads or writes a
# developer's build/.
copy_checkout() {
  find "$1" -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git ! -name dist \
    ! -name '*.egg-info' -exec cp -a {} "$2" \;
}

# readme_block_after MARKER FILE: the fenced sh block right after the line of FILE that begins
# with "<!-- MARKER:", without its fences; nothing when there is none.
readme_block_after() {
  awk -v marker="<!-- $1:" '
    inBlock && /^```$/ { exit }
    inBlock { print }
    marked && !inBlock { if ($0 == "```sh") { inBlock = 1 } else { exit } }
    index($0, marker) == 1 { marked = 1 }
  ' "$2"
}

# run_logged WHAT LOG COMMAND...: COMMAND in the folder $tree with standard input from /dev/null
# and its output in LOG; when it fails, the end of LOG and "WHAT failed", and the test exits 1.
run_logged() {
  local what=$1 log=$2
  shift 2
  if ! (cd "$tree" && "$@") >"$log" 2>&1 </dev/null; then
    tail -n 40 "$log"
    echo "$what failed"
    exit 1
  fi
}
