"""README's Python lines, taken from README by their marker and run as written in an interpreter of
their own, in a folder holding the checkout's samples/cells.png: they print one line per piece,
the first and the last as README says."""

import pathlib
import shutil
import subprocess
import sys

import pytest

import salient_points

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


@pytest.mark.skipif(not hasattr(salient_points, "regions_from_labels"),
                    reason="this build has no regions_from_labels")
def test_readme_python_lines_print_what_readme_says(tmp_path, doc_block):
    (tmp_path / "samples").mkdir()
    shutil.copy(SOURCE_DIR / "samples" / "cells.png", tmp_path / "samples" / "cells.png")
    script = tmp_path / "example.py"
    script.write_text(doc_block(SOURCE_DIR / "README.md", "python-example", "python"))
    result = subprocess.run([sys.executable, str(script)], cwd=tmp_path, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) == 6, result.stdout  # the six pieces of samples/cells.png
    assert lines[0] == "1 [  0  15  35  50  70  85 105 120]", result.stdout
    assert lines[-1] == "5 [ 0 17 25 39 67]", result.stdout
