"""The approximation through the module: cv2.approxPolyDP's vertices, the tool's indices, the same
results from threads side by side, and every bad input refused with a clear message."""

import concurrent.futures
import math

import cv2
import numpy
import pytest

import salient_points
from conftest import run_tool

PRECISIONS = [0.0, 0.5, 1.0, 2.5, 5.0, 17.3]


@pytest.mark.parametrize("closed", [True, False])
def test_vertices_are_those_of_approx_poly_dp(traced_contours, closed):
    for contour in traced_contours:
        for precision in PRECISIONS:
            expected = cv2.approxPolyDP(contour, precision, closed).reshape(-1, 2)
            got = salient_points.approximate(contour, precision, closed=closed)
            assert got.dtype == numpy.int32 and got.shape == expected.shape
            numpy.testing.assert_array_equal(got, expected)


def test_kept_and_first_match_indices_point_at_the_vertices(traced_contours):
    differ = 0
    for contour in traced_contours:
        points = contour.reshape(-1, 2)
        for closed, precision in [(c, p) for c in (True, False) for p in PRECISIONS + [1000.0]]:
            vertices = salient_points.approximate(contour, precision, closed=closed)
            kept = salient_points.kept_indices(contour, precision, closed=closed)
            first = salient_points.first_match_indices(contour, precision, closed=closed)
            assert kept.shape == first.shape == (len(vertices),)
            numpy.testing.assert_array_equal(points[kept], vertices)
            numpy.testing.assert_array_equal(points[first], vertices)
            differ += int(not numpy.array_equal(kept, first))
    assert differ > 0, "the one-pixel lines revisit points, where the two mappings differ"


def test_revisited_point_example():
    contour = numpy.array([[0, 0], [1, 0], [2, 0], [1, 0]])
    assert salient_points.first_match_indices(contour, 0, closed=False).tolist() == [0, 1]
    assert salient_points.kept_indices(contour, 0, closed=False).tolist() == [0, 3]


def test_indices_and_points_are_what_the_tool_writes(traced_contours, salient_points_exe,
                                                     tmp_path):
    source = tmp_path / "contour.txt"
    out = tmp_path / "out.txt"
    for contour in traced_contours[:8]:
        salient_points.write_contour_text(str(source), contour)
        for precision, text in [(2.5, "2.5"), (0.1, "0.1"), (1 / 3, "0.3333333333")]:
            result = run_tool(salient_points_exe, str(source), str(out), text, "1")
            assert result.returncode == 0, result.stdout
            words = out.read_text().split()
            first = salient_points.first_match_indices(contour, precision, closed=False)
            assert [int(w) for w in words[1:]] == first.tolist()
            result = run_tool(salient_points_exe, str(source), str(out), text, "2")
            assert result.returncode == 0, result.stdout
            values = [int(w) for w in out.read_text().split()[1:]]
            vertices = salient_points.approximate(contour, precision, closed=False)
            assert values == vertices.reshape(-1).tolist()


def test_every_integer_layout_gives_the_same_vertices(traced_contours):
    contour = max(traced_contours, key=len)
    expected = salient_points.approximate(contour, 2.5, closed=True)
    flat = contour.reshape(-1, 2)
    layouts = {
        "int32 (n, 1, 2)": contour,
        "int32 (n, 2)": flat,
        "int64": flat.astype(numpy.int64),
        "uint16": flat.astype(numpy.uint16),
        "int16": flat.astype(numpy.int16),
        "Fortran order": numpy.asfortranarray(flat),
        "every other row": numpy.repeat(flat, 2, axis=0)[::2],
        "list": flat.tolist(),
    }
    for name, layout in layouts.items():
        got = salient_points.approximate(layout, 2.5, closed=True)
        numpy.testing.assert_array_equal(got, expected, err_msg=name)


def test_precision_narrows_to_a_float_as_the_tool_does():
    # 2.5000001 narrows to the float 2.5: the point 2.5000001 pixels off the line is dropped.
    contour = numpy.array([[0, 0], [4, 0], [8, 0], [12, 0], [20, 0]], numpy.int32)
    wedge = numpy.array([[0, 0], [10, 5], [20, 0]], numpy.int32)
    assert len(salient_points.approximate(wedge, 5.0, closed=False)) == 2
    assert len(salient_points.approximate(wedge, math.nextafter(5.0, 0), closed=False)) == 2
    assert len(salient_points.approximate(wedge, 4.999, closed=False)) == 3
    assert len(salient_points.approximate(contour, 1e29, closed=False)) == 2


def test_threads_side_by_side_give_what_one_gives(traced_contours):
    work = [(c, p, closed) for c in traced_contours for p in PRECISIONS for closed in (True, False)]

    def run(item):
        contour, precision, closed = item
        return (salient_points.approximate(contour, precision, closed=closed).tolist(),
                salient_points.kept_indices(contour, precision, closed=closed).tolist(),
                salient_points.first_match_indices(contour, precision, closed=closed).tolist())

    alone = [run(item) for item in work]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(run, work * 4))
    assert together == alone * 4


def test_large_contour_without_a_copy():
    angles = numpy.linspace(0, 2 * numpy.pi, 1_000_000, endpoint=False)
    contour = numpy.stack([5000 + 4000 * numpy.cos(angles), 5000 + 3000 * numpy.sin(3 * angles)],
                          axis=1).round().astype(numpy.int32)
    got = salient_points.approximate(contour, 2.5, closed=True)
    numpy.testing.assert_array_equal(got, cv2.approxPolyDP(contour, 2.5, True).reshape(-1, 2))


BAD_INPUTS = [
    # (name, contour, precision, exception, message)
    ("float coordinates", numpy.zeros((3, 2), numpy.float32), 1.0, TypeError,
     "a contour's coordinates are integers, not float32"),
    ("float64 list", [[0.5, 1.0], [2.0, 3.0]], 1.0, TypeError,
     "a contour's coordinates are integers, not float64"),
    ("booleans", numpy.zeros((3, 2), bool), 1.0, TypeError,
     "a contour's coordinates are integers, not bool"),
    ("text", "0 0 1 1", 1.0, TypeError, "a contour's coordinates are integers, not <U7"),
    ("None", None, 1.0, TypeError, "a contour's coordinates are integers, not object"),
    ("three columns", numpy.zeros((3, 3), numpy.int32), 1.0, ValueError,
     "a contour has the shape (n, 2) or (n, 1, 2), not (3, 3)"),
    ("flat", numpy.zeros(6, numpy.int32), 1.0, ValueError,
     "a contour has the shape (n, 2) or (n, 1, 2), not (6,)"),
    ("(n, 2, 1)", numpy.zeros((3, 2, 1), numpy.int32), 1.0, ValueError,
     "a contour has the shape (n, 2) or (n, 1, 2), not (3, 2, 1)"),
    ("x beyond int32", numpy.array([[0, 0], [2**31, 0]]), 1.0, ValueError,
     "point 1: x 2147483648 is outside the 32-bit integer range"),
    ("y below int32", numpy.array([[0, -2**31 - 1]]), 1.0, ValueError,
     "point 0: y -2147483649 is outside the 32-bit integer range"),
    ("uint64 beyond int32", numpy.array([[2**63, 0]], numpy.uint64), 1.0, ValueError,
     "point 0: x 9223372036854775808 is outside the 32-bit integer range"),
    # numpy holds these lists as objects: the range line, not the one for a wrong type.
    ("x beyond 64 bits in a list", [[2**64, 0]], 1.0, ValueError,
     "point 0: x 18446744073709551616 is outside the 32-bit integer range"),
    ("y below 64 bits in a list", [[0, 0], [1, -2**70]], 1.0, ValueError,
     "point 1: y -1180591620717411303424 is outside the 32-bit integer range"),
    ("spread too wide", numpy.array([[-2**30, 0], [2**30, 0]], numpy.int32), 1.0, ValueError,
     "the contour's points spread over more than 2147483647 along x or y"),
    ("negative precision", numpy.zeros((3, 2), numpy.int32), -1.0, ValueError,
     "precision should be at least 0 and below 1e30 (got -1.0)"),
    ("NaN precision", numpy.zeros((3, 2), numpy.int32), math.nan, ValueError,
     "precision should be at least 0 and below 1e30 (got nan)"),
    ("infinite precision", numpy.zeros((3, 2), numpy.int32), math.inf, ValueError,
     "precision should be at least 0 and below 1e30 (got inf)"),
    ("precision 1e30", numpy.zeros((3, 2), numpy.int32), 1e30, ValueError,
     "precision should be at least 0 and below 1e30 (got 1e+30)"),
]


@pytest.mark.parametrize("name,contour,precision,error,message", BAD_INPUTS,
                         ids=[row[0] for row in BAD_INPUTS])
def test_bad_input_is_refused_clearly(name, contour, precision, error, message):
    for function in (salient_points.approximate, salient_points.kept_indices,
                     salient_points.first_match_indices):
        with pytest.raises(error) as raised:
            function(contour, precision, closed=True)
        assert str(raised.value).startswith(message), name


def test_closed_must_be_given_by_keyword():
    contour = numpy.zeros((3, 2), numpy.int32)
    with pytest.raises(TypeError):
        salient_points.approximate(contour, 1.0)
    with pytest.raises(TypeError):
        salient_points.approximate(contour, 1.0, True)
    with pytest.raises(TypeError):
        salient_points.approximate(contour, "2.5", closed=True)


NOT_BOOLS = [None, 0, 1, 2, 1.0, "yes", numpy.int64(1), numpy.array([True])]


@pytest.mark.parametrize("closed", NOT_BOOLS,
                         ids=[f"{type(value).__name__} {value!r}" for value in NOT_BOOLS])
def test_closed_takes_a_bool_only(closed):
    """None, 0 and 2 once gave the open form, which can collapse a traced contour."""
    contour = numpy.zeros((3, 2), numpy.int32)
    for function in (salient_points.approximate, salient_points.kept_indices,
                     salient_points.first_match_indices):
        with pytest.raises(TypeError) as raised:
            function(contour, 1.0, closed=closed)
        assert str(raised.value) == f"closed is True or False, not {type(closed).__name__}"


def test_closed_takes_numpy_bools(traced_contours):
    contour = traced_contours[0]
    for flag in (True, False):
        numpy.testing.assert_array_equal(
            salient_points.approximate(contour, 2.0, closed=numpy.bool_(flag)),
            salient_points.approximate(contour, 2.0, closed=flag))


def test_empty_and_tiny_contours():
    for n in range(4):
        contour = numpy.arange(2 * n, dtype=numpy.int32).reshape(n, 2)
        for closed in (True, False):
            expected = cv2.approxPolyDP(contour.reshape(-1, 1, 2), 1.0, closed).reshape(-1, 2) \
                if n > 0 else numpy.zeros((0, 2), numpy.int32)
            numpy.testing.assert_array_equal(
                salient_points.approximate(contour, 1.0, closed=closed), expected)
