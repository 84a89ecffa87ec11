"""The Dask pipeline of docs/python.md, taken from it by its marker and run as written in an
interpreter of its own: a LocalCluster of two worker processes maps regions_from_labels and
approximate_many over twenty label arrays, and the block's own check holds the results to a serial
loop's."""

import os
import pathlib
import subprocess
import sys

import pytest

import salient_points

PYTHON_DOC = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md"


@pytest.mark.skipif(not hasattr(salient_points, "regions_from_labels"),
                    reason="this build has no regions_from_labels")
def test_readme_dask_pipeline_runs_as_written(tmp_path, doc_block):
    script = tmp_path / "pipeline.py"
    script.write_text(doc_block(PYTHON_DOC, "dask-pipeline", "python"))
    result = subprocess.run([sys.executable, str(script)], cwd=tmp_path, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=300,
                            env={**os.environ, "OPENBLAS_NUM_THREADS": "1"})
    assert result.returncode == 0, result.stdout + result.stderr
    count, _, rest = result.stdout.strip().partition(" ")
    assert int(count) > 20 * 20 and rest == "outlines from 20 images", result.stdout
