"""Contours as the module's users get them: traced with cv2.findContours from images drawn with
cv2 (filled shapes, thin lines, holes)."""

import os
import subprocess

import cv2
import numpy
import pytest


def _drawings():
    rng = numpy.random.default_rng(7)
    images = []
    shapes = numpy.zeros((400, 500), numpy.uint8)
    cv2.circle(shapes, (120, 120), 80, 255, -1)
    cv2.circle(shapes, (120, 120), 30, 0, -1)  # a hole
    cv2.rectangle(shapes, (260, 40), (608, 46), 255, -1)  # a thin rule, cut by the border
    cv2.ellipse(shapes, (350, 250), (110, 60), 30, 0, 360, 255, -1)
    poly = numpy.array([[40, 300], [200, 260], [230, 390], [90, 380], [140, 330]], numpy.int32)
    cv2.fillPoly(shapes, [poly], 255)
    images.append(shapes)
    lines = numpy.zeros((300, 300), numpy.uint8)
    cv2.line(lines, (10, 10), (290, 200), 255, 1)  # one pixel wide: traced out and back
    cv2.polylines(lines, [numpy.array([[20, 280], [150, 150], [280, 280]], numpy.int32)],
                  False, 255, 1)
    cv2.circle(lines, (220, 60), 40, 255, 2)  # a ring: outer contour and hole
    images.append(lines)
    blobs = numpy.zeros((256, 256), numpy.uint8)
    for _ in range(12):
        centre = tuple(int(v) for v in rng.integers(20, 236, 2))
        axes = tuple(int(v) for v in rng.integers(3, 40, 2))
        cv2.ellipse(blobs, centre, axes, float(rng.uniform(0, 180)), 0, 360, 255, -1)
    images.append(blobs)
    return images


@pytest.fixture(scope="session")
def traced_contours():
    contours = []
    for image in _drawings():
        found, _ = cv2.findContours(image, cv2.RETR_LIST, cv2.CHAIN_APPROX_NONE)
        contours.extend(found)
    assert len(contours) >= 15
    return contours


@pytest.fixture(scope="session")
def salient_points_exe():
    exe = os.environ.get("SALIENT_POINTS_EXE")
    assert exe and os.access(exe, os.X_OK), "SALIENT_POINTS_EXE names the built salient-points"
    return exe


def _tool(variable, name):
    exe = os.environ.get(variable)
    assert exe and os.access(exe, os.X_OK), f"{variable} names the built {name}"
    return exe


@pytest.fixture(scope="session")
def tools():
    """The description tools the module's files are checked against."""
    return {name: _tool(name.upper().replace("-", "_") + "_EXE", name)
            for name in ("make-region-file", "describe-regions", "print-descriptors")}


def run_tool(exe, *args):
    return subprocess.run([exe, *args], stdin=subprocess.DEVNULL, capture_output=True, text=True)


@pytest.fixture(scope="session")
def doc_block():
    """doc_block(path, marker, language): the block the Markdown file at `path` marks with
    `marker`, read by the one reader of marked blocks (the built markdown-block); a missing or
    malformed block fails the test with the reader's line, which names the file and the marker."""
    exe = _tool("MARKDOWN_BLOCK_EXE", "markdown-block")

    def read(path, marker, language):
        result = run_tool(exe, str(path), marker, language)
        assert result.returncode == 0, result.stderr
        return result.stdout

    return read
