"""approximate, kept_indices and first_match_indices as fast calls: every form of call gives what
the pybind11 functions gave (the results and exceptions recorded from them), the arrays returned
are the caller's own, and the contours on either side of the size that lets the interpreter lock
go give cv2.approxPolyDP's vertices.

The recorded results are those of the module before the fast calls (commit 0be337e), written by

    PYTHONPATH=OLD_BUILD/src/python /usr/bin/python3 tests/python/test_approximation_fast_calls.py
"""

import json
import os
import sys

import cv2
import numpy
import pytest

import salient_points

RECORDED = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "approximation_call_forms.json")
FUNCTIONS = ["approximate", "kept_indices", "first_match_indices"]

# A closed contour that passes (10, 1) twice, where the two index mappings differ.
LOOP = [[0, 0], [10, 1], [20, 0], [21, 10], [20, 20], [10, 1], [0, 20], [1, 10]]


class Subclass(numpy.ndarray):
    pass


class Floatish:
    def __float__(self):
        return 2.5


def unaligned():
    raw = numpy.zeros(8 * len(LOOP) + 1, numpy.uint8)
    view = raw[1:].view(numpy.int32).reshape(-1, 2)
    view[...] = LOOP
    return view


def read_only():
    array = numpy.array(LOOP, numpy.int32)
    array.flags.writeable = False
    return array


def call_forms():
    """(name, positional arguments, keyword arguments): the form the fast path takes, each way
    off it by one argument, and the refusals."""
    c = numpy.array(LOOP, numpy.int32)
    closed = {"closed": True}
    return [
        ("int32 (n, 2)", (c, 1.5), closed),
        ("int32 (n, 1, 2)", (c.reshape(-1, 1, 2), 1.5), closed),
        ("open", (c, 1.5), {"closed": False}),
        ("precision 0", (c, 0.0), closed),
        ("no points", (numpy.zeros((0, 2), numpy.int32), 1.5), closed),
        ("no points (0, 1, 2)", (numpy.zeros((0, 1, 2), numpy.int32), 1.5), closed),
        ("one point", (c[:1].copy(), 1.5), closed),
        ("Fortran order", (numpy.asfortranarray(c), 1.5), closed),
        ("every other row", (numpy.repeat(c, 2, axis=0)[::2], 1.5), closed),
        ("big-endian int32", (c.astype(">i4"), 1.5), closed),
        ("ndarray subclass", (c.view(Subclass), 1.5), closed),
        ("read-only", (read_only(), 1.5), closed),
        ("unaligned", (unaligned(), 1.5), closed),
        ("int64", (c.astype(numpy.int64), 1.5), closed),
        ("uint16", (c.astype(numpy.uint16), 1.5), closed),
        ("list", (LOOP, 1.5), closed),
        ("tuple", (tuple(map(tuple, LOOP)), 1.5), closed),
        ("precision int", (c, 2), closed),
        ("precision bool", (c, True), closed),
        ("precision numpy.float64", (c, numpy.float64(1.5)), closed),
        ("precision numpy.float32", (c, numpy.float32(1.5)), closed),
        ("precision numpy.int64", (c, numpy.int64(2)), closed),
        ("precision __float__", (c, Floatish()), closed),
        ("precision 2**2000", (c, 2**2000), closed),
        ("precision text", (c, "1.5"), closed),
        ("precision None", (c, None), closed),
        ("precision negative", (c, -0.5), closed),
        ("precision nan", (c, float("nan")), closed),
        ("precision int 10**30", (c, 10**30), closed),
        ("closed numpy.bool_", (c, 1.5), {"closed": numpy.bool_(True)}),
        ("closed 1", (c, 1.5), {"closed": 1}),
        ("closed None", (c, 1.5), {"closed": None}),
        ("all by keyword", (), {"contour": c, "precision": 1.5, "closed": True}),
        ("precision by keyword", (c,), {"precision": 1.5, "closed": True}),
        ("closed by position", (c, 1.5, True), {}),
        ("closed missing", (c, 1.5), {}),
        ("contour missing", (), {"precision": 1.5, "closed": True}),
        ("contour twice", (c, 1.5), {"contour": c, "closed": True}),
        ("unknown keyword", (c, 1.5), {"closed": True, "close": True}),
        ("float contour", (c.astype(numpy.float32), 1.5), closed),
        ("three columns", (numpy.zeros((3, 3), numpy.int32), 1.5), closed),
        ("(n, 2, 1)", (numpy.zeros((3, 2, 1), numpy.int32), 1.5), closed),
        ("x beyond int32", (numpy.array([[0, 0], [2**31, 0]]), 1.5), closed),
        ("spread too wide", (numpy.array([[-2**30, 0], [2**30, 0]], numpy.int32), 1.5), closed),
        ("None contour", (None, 1.5), closed),
    ]


def outcome(function, args, kwargs):
    """What a call gives, as JSON holds it: the result as nested lists with its dtype and shape,
    or the exception's type and message."""
    try:
        result = function(*args, **kwargs)
    except Exception as raised:  # the exception is the outcome
        return {"raises": type(raised).__name__, "message": str(raised)}
    return {"dtype": str(result.dtype), "shape": list(result.shape), "values": result.tolist()}


def record():
    table = {name: {f: outcome(getattr(salient_points, f), args, kwargs) for f in FUNCTIONS}
             for name, args, kwargs in call_forms()}
    # One line a form of call, so that a change shows as the rows it touches.
    rows = [f" {json.dumps(name)}: {json.dumps(table[name], sort_keys=True)}"
            for name in sorted(table)]
    with open(RECORDED, "w", encoding="utf-8") as file:
        file.write("{\n" + ",\n".join(rows) + "\n}\n")


@pytest.fixture(scope="module")
def recorded():
    with open(RECORDED, encoding="utf-8") as file:
        return json.load(file)


@pytest.mark.parametrize("name,args,kwargs", call_forms(), ids=[row[0] for row in call_forms()])
def test_every_form_of_call_gives_what_it_gave(recorded, name, args, kwargs):
    for function in FUNCTIONS:
        got = outcome(getattr(salient_points, function), args, kwargs)
        assert got == recorded[name][function], f"{name}: {function}"


def test_every_form_is_recorded(recorded):
    assert sorted(recorded) == sorted(row[0] for row in call_forms())


def test_results_are_the_callers_own():
    """Each call's array is new: writing to it changes neither a later call's array nor the
    contour, and a later call leaves it as it was."""
    contour = numpy.array(LOOP, numpy.int32)
    for function in FUNCTIONS:
        call = getattr(salient_points, function)
        first = call(contour, 1.5, closed=True)
        kept = first.copy()
        second = call(contour[:5], 0.0, closed=False)
        numpy.testing.assert_array_equal(first, kept, err_msg=function)
        first[...] = -7
        numpy.testing.assert_array_equal(call(contour, 1.5, closed=True), kept,
                                         err_msg=function)
        assert second.flags.writeable and not numpy.shares_memory(first, second), function
    numpy.testing.assert_array_equal(contour, LOOP)


def walk(points, seed):
    steps = numpy.random.default_rng(seed).integers(-3, 4, (points, 2))
    return (numpy.cumsum(steps, axis=0) + 1000).astype(numpy.int32)


@pytest.mark.parametrize("points", [2, 3, 40, 4095, 4096, 4097])
def test_sizes_either_side_of_the_lock_give_cv2s_vertices(points):
    """The calls below 4,096 points keep the interpreter lock and reuse the thread's scratch; from
    4,096 on they let it go and compute into memory of their own. Calls of each kind alternate, so
    each finds the scratch as another left it."""
    for seed in range(4):
        contour = walk(points, seed)
        for closed in (True, False):
            for precision in (0.0, 1.0, 4.0, 1e29):
                expected = cv2.approxPolyDP(contour, precision, closed).reshape(-1, 2)
                vertices = salient_points.approximate(contour, precision, closed=closed)
                numpy.testing.assert_array_equal(vertices, expected)
                kept = salient_points.kept_indices(contour, precision, closed=closed)
                numpy.testing.assert_array_equal(contour[kept], expected)
                first = salient_points.first_match_indices(contour, precision, closed=closed)
                numpy.testing.assert_array_equal(contour[first], expected)


def test_a_refused_contour_leaves_the_next_call_whole():
    wide = numpy.array([[-2**30, 0], [2**30, 0], [0, 5]], numpy.int32)
    contour = walk(40, 9)
    expected = cv2.approxPolyDP(contour, 1.0, True).reshape(-1, 2)
    for function in FUNCTIONS:
        with pytest.raises(ValueError):
            getattr(salient_points, function)(wide, 1.0, closed=True)
        numpy.testing.assert_array_equal(
            salient_points.approximate(contour, 1.0, closed=True), expected)


if __name__ == "__main__":
    record()
    sys.exit(0)
