# What the tests that run documented commands as written share; sourced by bash.

# copy_checkout SOURCE DEST: the checkout at SOURCE copied into the folder DEST without its history,
# its build folders and what pip leaves, so that nothing a test runs reads or writes a
# developer's build/.
copy_checkout() {
  find "$1" -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git ! -name dist \
    ! -name '*.egg-info' -exec cp -a {} "$2" \;
}

# doc_block FILE MARKER: the sh block that FILE marks with MARKER, read by the one reader of
# marked blocks, the executable $MARKDOWN_BLOCK_EXE (testing/support/markdown_block.hpp). When the
# block is missing or malformed, the reader's line names the file and the marker, and the test exits.
# Call it as block=$(doc_block FILE MARKER) under set -e.
doc_block() {
  "${MARKDOWN_BLOCK_EXE:?MARKDOWN_BLOCK_EXE names the built markdown-block}" "$1" "$2" sh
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
