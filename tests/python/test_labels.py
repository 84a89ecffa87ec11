"""regions_from_labels: label images drawn with cv2 in every integer type a segmenter hands over,
against cv2.findContours on each label's whole-image mask; the same regions as regions-from-labels
writes; rows of a wider array; pieces left out by their points; threads side by side; and every
bad input refused with a clear message."""

import concurrent.futures
import os

import cv2
import numpy
import pytest

import salient_points
from conftest import run_tool


def drawn_labels(scale=1):
    """Discs, a ring with another label in its hole, labels that touch, one on the border and
    two pieces of one label; each label times `scale`."""
    image = numpy.zeros((90, 120), numpy.float64)
    cv2.circle(image, (25, 25), 15, 1 * scale, -1)
    cv2.circle(image, (80, 40), 30, 2 * scale, 8)
    cv2.circle(image, (80, 40), 9, 3 * scale, -1)
    cv2.rectangle(image, (0, 60), (30, 89), 4 * scale, -1)
    cv2.rectangle(image, (31, 60), (50, 80), 5 * scale, -1)
    cv2.circle(image, (110, 85), 6, 4 * scale, -1)
    return image


def reference(labels):
    """For each label in ascending order, the outer borders cv2.findContours traces on a mask of
    the whole image holding that label alone, by their first pixel in row order."""
    regions = []
    for label in numpy.unique(labels):
        if label == 0:
            continue
        mask = (labels == label).astype(numpy.uint8)
        pieces, _ = cv2.findContours(mask, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_NONE)
        pieces = sorted((p.reshape(-1, 2) for p in pieces), key=lambda p: (p[0][1], p[0][0]))
        regions.extend((int(label), piece) for piece in pieces)
    return regions


def assert_same_regions(got, expected):
    assert [label for label, _ in got] == [label for label, _ in expected]
    for (_, contour), (_, piece) in zip(got, expected):
        assert contour.dtype == numpy.int32 and contour.shape == piece.shape
        numpy.testing.assert_array_equal(contour, piece)


@pytest.mark.parametrize("dtype, scale", [
    (numpy.uint8, 1), (numpy.uint16, 300), (numpy.int16, 1000), (numpy.int32, 70000),
    (numpy.uint32, 400_000_000), (numpy.int64, 1), (numpy.uint64, 100_000)])
def test_each_integer_type_gives_each_labels_own_mask_traced(dtype, scale):
    labels = drawn_labels(scale).astype(dtype)
    regions = salient_points.regions_from_labels(labels)
    assert_same_regions(regions, reference(labels))
    assert [label for label, _ in regions] == [1 * scale, 2 * scale, 3 * scale, 4 * scale,
                                               4 * scale, 5 * scale]


def test_views_and_other_byte_orders_are_read_as_their_values():
    labels = drawn_labels(300).astype(numpy.uint16)
    expected = reference(labels)
    assert_same_regions(salient_points.regions_from_labels(labels.astype(">u2")), expected)
    wide = numpy.zeros((90, 240), numpy.uint16)
    wide[:, ::2] = labels
    assert_same_regions(salient_points.regions_from_labels(wide[:, ::2]), expected)
    assert_same_regions(salient_points.regions_from_labels(labels.tolist()), expected)


def test_rows_of_a_wider_array_and_pieces_left_out_by_their_points():
    labels = drawn_labels(300).astype(numpy.uint16)
    wide = numpy.full((90, 130), 7, numpy.uint16)
    wide[:, 4:124] = labels
    assert_same_regions(salient_points.regions_from_labels(wide[:, 4:124]), reference(labels))
    for least in (0, 1, 60, 200):
        kept = [(label, piece) for label, piece in reference(labels) if len(piece) >= least]
        got = salient_points.regions_from_labels(labels, min_points=least)
        assert_same_regions(got, kept)
    assert len(kept) < len(reference(labels))
    with pytest.raises(TypeError, match="min_points is an integer, not str"):
        salient_points.regions_from_labels(labels, min_points="3")


def test_no_labels_give_no_regions():
    assert salient_points.regions_from_labels(numpy.zeros((5, 7), numpy.uint8)) == []
    assert salient_points.regions_from_labels(numpy.zeros((0, 7), numpy.uint16)) == []


def test_the_regions_are_those_regions_from_labels_writes(tmp_path):
    labels = drawn_labels(1000).astype(numpy.uint16)
    cv2.imwrite(str(tmp_path / "labels.png"), labels)
    exe = os.environ["REGIONS_FROM_LABELS_EXE"]
    result = run_tool(exe, str(tmp_path / "labels.png"), str(tmp_path / "out.region"))
    assert result.returncode == 0, result.stdout
    written = salient_points.read_region_file(str(tmp_path / "out.region"))
    got = salient_points.regions_from_labels(labels)
    assert [label for label, _ in written] == [label for label, _ in got]
    for (_, points), (_, contour) in zip(written, got):
        numpy.testing.assert_array_equal(points, contour)


def test_threads_side_by_side_give_what_one_gives():
    images = [drawn_labels(s).astype(t) for s, t in
              [(1, numpy.uint8), (300, numpy.uint16), (70000, numpy.int32)]]

    def run(labels):
        return [(label, contour.tolist()) for label, contour in
                salient_points.regions_from_labels(labels)]

    alone = [run(image) for image in images]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(run, images * 8))
    assert together == alone * 8


def with_pixel(dtype, value):
    labels = numpy.zeros((4, 6), dtype)
    labels[0, 1] = 1
    labels[2, 5] = value
    return labels


RANGE = ", and a label is 0 (the background) or from 1 to 2147483647"

BAD_INPUTS = [
    ("float", numpy.ones((4, 4), numpy.float32), TypeError, "labels are integers, not float32"),
    ("bool", numpy.ones((4, 4), bool), TypeError, "labels are integers, not bool"),
    ("not an array", object(), TypeError, "labels are integers, not object"),
    ("colour", numpy.ones((4, 4, 3), numpy.uint8), ValueError,
     "labels have the shape (rows, columns), not (4, 4, 3)"),
    ("one row of values", numpy.ones(4, numpy.uint8), ValueError,
     "labels have the shape (rows, columns), not (4,)"),
    ("negative", with_pixel(numpy.int16, -3), ValueError, "labels: pixel (5, 2) holds -3" + RANGE),
    ("uint32 above 2^31", with_pixel(numpy.uint32, 3_000_000_000), ValueError,
     "labels: pixel (5, 2) holds 3000000000" + RANGE),
    ("int64 above 2^31", with_pixel(numpy.int64, 2**31), ValueError,
     "labels: pixel (5, 2) holds 2147483648" + RANGE),
    ("negative int64", with_pixel(numpy.int64, -2**40), ValueError,
     f"labels: pixel (5, 2) holds {-2**40}" + RANGE),
    ("uint64 above 2^63", with_pixel(numpy.uint64, 2**64 - 1), ValueError,
     f"labels: pixel (5, 2) holds {2**64 - 1}" + RANGE),
]


@pytest.mark.parametrize("name, labels, exception, message", BAD_INPUTS,
                         ids=[row[0] for row in BAD_INPUTS])
def test_bad_labels_are_refused_with_a_clear_message(name, labels, exception, message):
    with pytest.raises(exception) as raised:
        salient_points.regions_from_labels(labels)
    assert str(raised.value) == message
