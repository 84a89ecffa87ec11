#!/usr/bin/env bash
# README's pip commands, taken from README by their marker and run as written in a copy of the source
# tree with HOME a temporary folder and no package index (PIP_NO_INDEX), then `pip install
# --no-build-isolation .` into a second fresh venv. In each venv the module must load from the
# venv's own site-packages, give cv2.approxPolyDP's vertices, carry the project version, and be
# typed for mypy through its stub.
# Usage: readme_pip_test.sh SOURCE_DIR PYTHON
set -euo pipefail

source_dir=$1
# shellcheck source=../../testing/support/readme_commands.sh
source "$source_dir/testing/support/readme_commands.sh"
python=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/readme-pip.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir "$tree" "$work/home" "$work/bin"

copy_checkout "$source_dir" "$tree"

block=$(doc_block "$tree/docs/python.md" pip-commands)

# README's python3 is Debian's interpreter, the one the module is built for, whatever comes first
# on PATH here; pip is never let reach an index; the builds keep to a few of the machine's cores.
ln -s "$python" "$work/bin/python3"
export PATH="$work/bin:$PATH" PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
export CMAKE_BUILD_PARALLEL_LEVEL=${SALIENT_INSTALL_TEST_JOBS:-4}
unset PYTHONPATH


# The module as the venv `venv` has it, checked from a folder outside the tree.
check_venv() {
  local venv=$1 what=$2
  mkdir -p "$work/check"
  if ! (cd "$work/check" && "$venv/bin/python" - "$venv" "$tree/CMakeLists.txt") <<'EOF'; then
import os, re, sys
import cv2, numpy
import salient_points

venv, cmake_lists = sys.argv[1], sys.argv[2]
site = os.path.realpath(os.path.join(venv, "lib"))
assert os.path.realpath(salient_points.__file__).startswith(site + os.sep), salient_points.__file__
version = re.search(r"^project\(\s*salient_points\s+VERSION\s+([0-9.]+)",
                    open(cmake_lists).read(), re.M).group(1)
assert salient_points.__version__ == version, (salient_points.__version__, version)
package = os.path.dirname(salient_points.__file__)
assert os.path.isfile(os.path.join(package, "__init__.pyi"))
assert os.path.isfile(os.path.join(package, "py.typed"))
angles = numpy.linspace(0, 2 * numpy.pi, 500, endpoint=False)
contour = numpy.stack([200 + 150 * numpy.cos(angles), 200 + 90 * numpy.sin(3 * angles)],
                      axis=1).round().astype(numpy.int32).reshape(-1, 1, 2)
expected = cv2.approxPolyDP(contour, 2.5, True).reshape(-1, 2)
assert numpy.array_equal(salient_points.approximate(contour, 2.5, closed=True), expected)
assert numpy.array_equal(salient_points.approximate_many([contour], 2.5, closed=True)[0], expected)
EOF
    echo "$what: the module in $venv is not the one installed there, or not whole"
    exit 1
  fi
  # mypy reads the installed stub: a correct use passes, a wrong one is reported.
  printf 'import salient_points\nv = salient_points.approximate([[0, 0]], 1.0, closed=True)\nn: int = v\n' \
    >"$work/check/typed.py"
  local typed
  typed=$(cd "$work/check" && mypy --no-incremental --python-executable "$venv/bin/python" \
    typed.py 2>&1 || true)
  if ! grep -q 'typed.py:3: error: Incompatible types in assignment (expression has type "ndarray' \
      <<<"$typed" || grep -q 'import' <<<"$typed"; then
    echo "$typed"
    echo "$what: mypy does not read the installed stub"
    exit 1
  fi
}

run_logged "README's pip commands" "$work/pip.log" \
  env HOME="$work/home" bash -euo pipefail -c "$block"
check_venv "$work/home/venvs/salient" "README's pip commands"

"$python" -m venv --system-site-packages "$work/venv-tree"
run_logged "pip install --no-build-isolation ." "$work/pip-tree.log" \
  "$work/venv-tree/bin/pip" install --no-index --no-build-isolation .
check_venv "$work/venv-tree" "pip install --no-build-isolation ."
echo "README's pip commands and pip install . give the module, its stub and its version in a venv"
