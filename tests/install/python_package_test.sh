#!/usr/bin/env bash
# The Python package as cmake --install lays it out: the component "python" of BUILD_DIR installed
# into a temporary prefix must give INSTALL_DIR/salient_points with the files the build tree's
# package has, the tree's own __init__.py, __init__.pyi and py.typed among them, and import from
# there, from a folder outside the tree, as the build tree's package does.
# Usage: python_package_test.sh BUILD_DIR PYTHON INSTALL_DIR
set -euo pipefail

build_dir=$1
python=$2
install_dir=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/python-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! cmake --install "$build_dir" --component python --prefix "$work/prefix" \
    >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "cmake --install --component python failed"
  exit 1
fi
built="$build_dir/src/python/salient_points"
installed="$work/prefix/$install_dir/salient_points"
# (An interpreter run without PYTHONDONTWRITEBYTECODE leaves __pycache__ in the build tree.)
files_of() { find "$1" -mindepth 1 -maxdepth 1 ! -name __pycache__ -printf '%f\n' | sort; }
if ! diff <(files_of "$built") <(files_of "$installed"); then
  echo "the installed package $installed does not hold the files of the build tree's $built"
  exit 1
fi
for file in __init__.py __init__.pyi py.typed; do
  cmp "$built/$file" "$installed/$file" || exit 1
done

# What each package shows: its folder, then every name with its type, and the version.
show='import os, salient_points as p
print(os.path.dirname(os.path.realpath(p.__file__)))
print(p.__version__, sorted((n, type(v).__name__) for n, v in vars(p).items() if n[:2] != "__"))'
from_build=$(cd "$work" && PYTHONPATH="$build_dir/src/python" "$python" -c "$show")
from_install=$(cd "$work" && PYTHONPATH="$work/prefix/$install_dir" "$python" -c "$show")
if [ "$(head -n 1 <<<"$from_install")" != "$(realpath "$installed")" ]; then
  echo "salient_points does not load from $installed: $(head -n 1 <<<"$from_install")"
  exit 1
fi
if [ "$(tail -n +2 <<<"$from_build")" != "$(tail -n +2 <<<"$from_install")" ]; then
  printf 'the installed package shows\n%s\nwhere the build tree'"'"'s shows\n%s\n' \
    "$(tail -n +2 <<<"$from_install")" "$(tail -n +2 <<<"$from_build")"
  exit 1
fi
echo "cmake --install lays out the package salient_points under $install_dir as the build tree has it"
