"""The batch calls: approximate_many, kept_indices_many, first_match_indices_many and
beam_descriptors_many give, for every thread count, the arrays one call per contour gives, and name
the contour that is refused."""

import concurrent.futures

import numpy
import pytest

import salient_points

# (batch call, the call of one contour it repeats)
PAIRS = [
    (salient_points.approximate_many, salient_points.approximate),
    (salient_points.kept_indices_many, salient_points.kept_indices),
    (salient_points.first_match_indices_many, salient_points.first_match_indices),
]
PAIR_IDS = ["approximate", "kept_indices", "first_match_indices"]


@pytest.fixture(scope="module")
def batch(traced_contours):
    """The traced contours, with the cases at the edges among them: no point, one, two, a line
    traced out and back (where the two index mappings differ), and other integer layouts."""
    extra = [numpy.zeros((0, 2), numpy.int32), [[5, 5]], [[0, 0], [9, 3]],
             numpy.array([[0, 0], [1, 0], [2, 0], [1, 0]], numpy.int64),
             traced_contours[0].reshape(-1, 2).astype(numpy.int16),
             traced_contours[1].reshape(-1, 2).tolist()]
    return list(traced_contours) + extra


@pytest.mark.parametrize("many,one", PAIRS, ids=PAIR_IDS)
@pytest.mark.parametrize("threads", [1, 2, 7, None])
def test_batch_equals_one_call_per_contour(batch, many, one, threads):
    for closed in (True, False):
        for precision in (0.0, 1.0, 2.5, 17.3):
            got = many(batch, precision, closed=closed, threads=threads)
            assert isinstance(got, list) and len(got) == len(batch)
            for contour, array in zip(batch, got):
                expected = one(contour, precision, closed=closed)
                assert array.dtype == numpy.int32 and array.shape == expected.shape
                numpy.testing.assert_array_equal(array, expected)


@pytest.mark.parametrize("many,one", PAIRS, ids=PAIR_IDS)
def test_empty_list_and_other_iterables(batch, many, one):
    assert many([], 1.0, closed=True) == []
    assert many((), 1.0, closed=True, threads=3) == []
    from_generator = many((c for c in batch[:5]), 1.0, closed=True)
    for contour, array in zip(batch[:5], from_generator):
        numpy.testing.assert_array_equal(array, one(contour, 1.0, closed=True))


def test_arrays_are_the_callers_own(batch):
    first, second = salient_points.approximate_many(batch[:2], 1.0, closed=True)
    kept = second.copy()
    first[...] = -1
    numpy.testing.assert_array_equal(second, kept)


@pytest.mark.parametrize("many,one", PAIRS, ids=PAIR_IDS)
def test_large_and_small_results_side_by_side(many, one):
    """Results of more than 1,024 values keep the vector they were computed in, smaller ones are
    copied from their thread's pool: interleaved, on threads that each hold both kinds, and made
    into arrays after every thread is done."""
    rng = numpy.random.default_rng(21)
    contours = []
    for k in range(60):
        points = int(rng.choice([3, 30, 600, 3000]))
        steps = rng.integers(-2, 3, (points, 2))
        contours.append((numpy.cumsum(steps, axis=0) + 500).astype(numpy.int32))
    assert max(len(one(c, 0.0, closed=False)) for c in contours) > 1024
    for threads in (1, 3):
        got = many(contours, 0.0, closed=False, threads=threads)
        for contour, array in zip(contours, got):
            numpy.testing.assert_array_equal(array, one(contour, 0.0, closed=False))
            array[...] = -1  # the caller's own: a later array is untouched
    first = many(contours[:2], 0.0, closed=False, threads=1)
    numpy.testing.assert_array_equal(first[1], one(contours[1], 0.0, closed=False))


GOOD = numpy.array([[0, 0], [10, 0], [10, 10], [0, 10]], numpy.int32)
WIDE = numpy.array([[-2**30, 0], [2**30, 0]], numpy.int32)

BAD_LISTS = [
    # (name, contours, exception, message)
    ("a float contour", [GOOD, GOOD, numpy.zeros((3, 2)), GOOD, GOOD], TypeError,
     "contour 3 of 5: a contour's coordinates are integers, not float64"),
    ("a wrong shape", [GOOD, numpy.zeros((3, 3), numpy.int32)], ValueError,
     "contour 2 of 2: a contour has the shape (n, 2) or (n, 1, 2), not (3, 3)"),
    ("a point beyond int32", [[[0, 2**31]], GOOD, GOOD], ValueError,
     "contour 1 of 3: point 0: y 2147483648 is outside the 32-bit integer range"),
    ("None among contours", [GOOD, None], TypeError,
     "contour 2 of 2: a contour's coordinates are integers, not object"),
    # Refused by the approximation itself, on whichever thread: the first one is named.
    ("spread too wide", [GOOD] * 6 + [WIDE] + [GOOD] * 3, ValueError,
     "contour 7 of 10: the contour's points spread over more than 2147483647"),
    ("two spread too wide", [GOOD, WIDE, GOOD, WIDE], ValueError,
     "contour 2 of 4: the contour's points spread over"),
    ("not iterable", 12, TypeError,
     "contours is a sequence of contours (integer arrays of shape (n, 2) or (n, 1, 2)), not int"),
]


@pytest.mark.parametrize("name,contours,error,message", BAD_LISTS,
                         ids=[row[0] for row in BAD_LISTS])
@pytest.mark.parametrize("many", [pair[0] for pair in PAIRS], ids=PAIR_IDS)
def test_bad_contour_among_good_ones_is_named(many, name, contours, error, message):
    for threads in (1, 4):
        with pytest.raises(error) as raised:
            many(contours, 1.0, closed=True, threads=threads)
        assert str(raised.value).startswith(message), name


BAD_ARGUMENTS = [
    # (name, keyword arguments, exception, message): the rules of beam_descriptors' threads and
    # of the one-contour calls' precision and closed.
    ("threads of 0", {"threads": 0}, ValueError,
     "threads is 0, where a whole number of at least 1 (or None) is expected"),
    ("negative threads", {"threads": -2}, ValueError,
     "threads is -2, where a whole number of at least 1 (or None) is expected"),
    ("threads of text", {"threads": "4"}, TypeError, "threads is an integer, not str"),
    ("threads beyond int32", {"threads": 2**31}, ValueError,
     "threads 2147483648 is outside the 32-bit integer range"),
    ("closed of 1", {"closed": 1}, TypeError, "closed is True or False, not int"),
    ("negative precision", {"precision": -1.0}, ValueError,
     "precision should be at least 0 and below 1e30 (got -1.0)"),
]


@pytest.mark.parametrize("name,arguments,error,message", BAD_ARGUMENTS,
                         ids=[row[0] for row in BAD_ARGUMENTS])
def test_bad_arguments_are_refused_as_for_one_contour(name, arguments, error, message):
    call = {"precision": 1.0, "closed": True, **arguments}
    for many, _ in PAIRS:
        with pytest.raises(error) as raised:
            many([GOOD], call["precision"], closed=call["closed"], threads=call.get("threads"))
        assert str(raised.value) == message, name


def test_closed_and_threads_are_keywords_only():
    for many, _ in PAIRS:
        with pytest.raises(TypeError):
            many([GOOD], 1.0)
        with pytest.raises(TypeError):
            many([GOOD], 1.0, True)
        with pytest.raises(TypeError):
            many([GOOD], 1.0, closed=True, threads=1, extra=2)


def test_batches_side_by_side_give_what_one_gives(batch):
    """Python threads each running a batch over threads of its own."""
    alone = [array.tolist() for array in salient_points.kept_indices_many(batch, 2.5, closed=True)]

    def run(threads):
        return [array.tolist()
                for array in salient_points.kept_indices_many(batch, 2.5, closed=True,
                                                              threads=threads)]

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(run, [1, 2, 3, 5] * 2))
    assert together == [alone] * 8


# ---- beam_descriptors_many ----------------------------------------------------------------------

def _walk(seed, n):
    steps = numpy.random.default_rng(seed).integers(-1, 2, (n, 2))
    return numpy.cumsum(steps, axis=0).astype(numpy.int32)


@pytest.fixture(scope="module")
def described(batch):
    """The batch's contours, with contours of 1 to 9 points, a thousand small ones and two large
    enough to be cut into pieces."""
    tiny = [_walk(seed, 1 + seed % 9) for seed in range(27)]
    small = [_walk(100 + seed, 10 + seed % 40) for seed in range(1000)]
    return list(batch) + tiny + small + [_walk(7, 3000), _walk(8, 9001)]


@pytest.mark.parametrize("threads", [1, 2, 7, None])
def test_beam_descriptors_many_equals_one_call_per_contour(described, threads):
    got = salient_points.beam_descriptors_many(described, threads=threads)
    assert isinstance(got, list) and len(got) == len(described)
    for k, (contour, array) in enumerate(zip(described, got)):
        expected = salient_points.beam_descriptors(contour, threads=1)
        assert array.dtype == numpy.float64 and array.shape == expected.shape, k
        assert array.tobytes() == expected.tobytes(), k


def test_beam_descriptors_many_of_no_contour_and_of_a_generator(batch):
    assert salient_points.beam_descriptors_many([]) == []
    got = salient_points.beam_descriptors_many((c for c in batch[:4]), threads=3)
    for contour, array in zip(batch[:4], got):
        assert array.tobytes() == salient_points.beam_descriptors(contour).tobytes()
    first, second = salient_points.beam_descriptors_many(batch[:2])
    kept = second.copy()
    first[...] = -1
    numpy.testing.assert_array_equal(second, kept)


@pytest.mark.parametrize("name,contours,error,message",
                         [row for row in BAD_LISTS if not row[0].startswith(("spread", "two"))],
                         ids=[row[0] for row in BAD_LISTS
                              if not row[0].startswith(("spread", "two"))])
def test_beam_descriptors_many_names_the_bad_contour(name, contours, error, message):
    with pytest.raises(error) as raised:
        salient_points.beam_descriptors_many(contours, threads=4)
    assert str(raised.value).startswith(message), name


@pytest.mark.parametrize("name,arguments,error,message",
                         [row for row in BAD_ARGUMENTS if "threads" in row[1]],
                         ids=[row[0] for row in BAD_ARGUMENTS if "threads" in row[1]])
def test_beam_descriptors_many_refuses_threads_as_beam_descriptors(name, arguments, error,
                                                                   message):
    with pytest.raises(error) as raised:
        salient_points.beam_descriptors_many([GOOD], threads=arguments["threads"])
    assert str(raised.value) == message, name
    with pytest.raises(TypeError):
        salient_points.beam_descriptors_many([GOOD], 2)
