"""The description toolkit through the module: the beam descriptors and key indices
describe-regions writes, the same descriptors whatever their thread count, the region files of
make-region-file and the descriptor files that print-descriptors reads, the same results from
threads side by side, and every bad input refused with the libraries' words."""

import collections.abc
import concurrent.futures
import csv
import io
import os
import threading

import numpy
import pytest

import salient_points
from conftest import run_tool


@pytest.fixture(scope="session")
def contours(traced_contours):
    """The traced contours in both layouts and several integer types, with a few too small for
    fifty samples and one point alone."""
    chosen = list(traced_contours)
    chosen.append(traced_contours[0].reshape(-1, 2).astype(numpy.int64))
    chosen.append(traced_contours[1][::-1].astype(numpy.uint16))
    chosen.append(numpy.array([[3, 4], [3, 5], [4, 5], [4, 4]], numpy.int8))
    chosen.append(numpy.array([[7, 7]], numpy.int32))
    assert any(len(c) < 50 for c in chosen) and any(len(c) > 500 for c in chosen)
    return chosen


def describe_regions(tools, tmp_path, contours):
    """Writes `contours` with the module, runs describe-regions on them and returns its stdout
    and the descriptor file's path."""
    (tmp_path / "regions").mkdir()
    (tmp_path / "descriptors").mkdir()
    salient_points.write_region_file(str(tmp_path / "regions" / "scene.region"), contours)
    result = run_tool(tools["describe-regions"], str(tmp_path / "regions"),
                      str(tmp_path / "descriptors"), "scene")
    assert result.returncode == 0, result.stdout
    return result.stdout, tmp_path / "descriptors" / "scene.beam_desc"


def test_describe_regions_writes_the_modules_descriptors_and_keys(contours, tools, tmp_path):
    stdout, path = describe_regions(tools, tmp_path, contours)
    small = [len(c) for c in contours if len(c) < 50]
    assert stdout.splitlines() == [f"numRegions: {len(contours)}"] + [
        f"We should not have a region with {n}<50 points" for n in small]
    records = salient_points.read_descriptor_file(str(path))
    assert len(records) == len(contours)
    for number, ((label, values, keys), contour) in enumerate(zip(records, contours), 1):
        assert label == number
        descriptors = salient_points.beam_descriptors(contour)
        assert descriptors.dtype == numpy.float64 and descriptors.shape == (len(contour), 12)
        # Bit for bit, not merely close.
        assert values.tobytes() == descriptors.tobytes()
        key_indices = salient_points.key_indices(contour)
        assert key_indices.dtype == numpy.int32
        numpy.testing.assert_array_equal(keys, key_indices)


def test_every_thread_count_gives_the_same_descriptors(contours):
    """threads=1, 2, 8 and None bit for bit alike, on the traced contours and on one of a few
    thousand points, which the threads share in blocks."""
    angles = numpy.linspace(0, 2 * numpy.pi, 4000, endpoint=False)
    radius = 600 + 40 * numpy.sin(5 * angles)
    large = numpy.stack([numpy.rint(radius * numpy.cos(angles)),
                         numpy.rint(radius * numpy.sin(angles))], 1).astype(numpy.int32)
    for contour in contours + [large]:
        alone = salient_points.beam_descriptors(contour, threads=1)
        for threads in (2, 8, None):
            assert salient_points.beam_descriptors(contour, threads=threads).tobytes() == \
                alone.tobytes(), (len(contour), threads)
    assert salient_points.beam_descriptors(large).tobytes() == alone.tobytes()


def test_module_descriptor_file_is_describe_regions_file(contours, tools, tmp_path):
    _, path = describe_regions(tools, tmp_path, contours)
    mine = tmp_path / "mine.beam_desc"
    salient_points.write_descriptor_file(str(mine), [
        (number, salient_points.beam_descriptors(c), salient_points.key_indices(c))
        for number, c in enumerate(contours, 1)])
    assert mine.read_bytes() == path.read_bytes()


def test_samples_and_keys_follow_the_runs_rule(contours):
    for contour in contours:
        n = len(contour)
        m = min(50, n)
        samples = salient_points.uniform_sample_indices(contour)
        assert samples.dtype == numpy.int32
        numpy.testing.assert_array_equal(samples, numpy.arange(m) * (n // m))
        keys = salient_points.key_indices(contour)
        # Ascending without repeats, every sample among them, and the vertices of the
        # approximation at precision 3 as an open curve too.
        assert numpy.all(numpy.diff(keys) > 0) and set(samples) <= set(keys)
        vertices = salient_points.approximate(contour, 3.0, closed=False)
        assert {tuple(p) for p in vertices} <= {tuple(p) for p in contour.reshape(-1, 2)[keys]}


def test_region_file_is_make_region_files_and_reads_back(contours, tools, tmp_path):
    with_empty = contours[:6] + [numpy.zeros((0, 2), numpy.int32)] + contours[6:]
    texts = []
    for i, contour in enumerate(with_empty):
        texts.append(str(tmp_path / f"c{i}.txt"))
        salient_points.write_contour_text(texts[-1], contour)
    theirs = tmp_path / "theirs.region"
    result = run_tool(tools["make-region-file"], str(theirs), *texts)
    assert result.returncode == 0 and result.stdout == ""
    mine = tmp_path / "mine.region"
    salient_points.write_region_file(str(mine), with_empty)
    assert mine.read_bytes() == theirs.read_bytes()

    regions = salient_points.read_region_file(str(theirs))
    assert [label for label, _ in regions] == list(range(1, len(with_empty) + 1))
    for (_, points), contour in zip(regions, with_empty):
        assert points.dtype == numpy.int32 and points.shape == (len(contour), 2)
        numpy.testing.assert_array_equal(points, contour.reshape(-1, 2))

    labels = numpy.array([-5, 0, 2**31 - 1], numpy.int64)
    salient_points.write_region_file(str(mine), with_empty[:3], labels=labels)
    assert [label for label, _ in salient_points.read_region_file(str(mine))] == labels.tolist()


def test_read_files_are_sequences_as_lists_are(tmp_path):
    """The readers' results index, slice and iterate as a list of their records would, and their
    arrays view what the sequence holds: a change through one is seen by the next access."""
    regions_path, descriptors_path = tmp_path / "r.region", tmp_path / "d.beam_desc"
    contours = [numpy.array([[k, k + 1]] * k, numpy.int32).reshape(-1, 2) for k in range(5)]
    salient_points.write_region_file(regions_path, contours, labels=[10, 11, 12, 13, 14])
    records = [(20 + k, numpy.full((k, 13), k / 7), list(range(k))) for k in range(5)]
    salient_points.write_descriptor_file(descriptors_path, records, values_per_point=13)
    regions = salient_points.read_region_file(regions_path)
    descriptors = salient_points.read_descriptor_file(descriptors_path)
    assert descriptors.values_per_point == 13
    for sequence, firsts in [(regions, [10, 11, 12, 13, 14]), (descriptors, [20, 21, 22, 23, 24])]:
        assert isinstance(sequence, collections.abc.Sequence) and len(sequence) == 5
        assert [record[0] for record in sequence] == firsts
        assert sequence[-1][0] == firsts[-1] and sequence[-5][0] == firsts[0]
        assert [record[0] for record in sequence[3:0:-2]] == firsts[3:0:-2]
        assert sequence[7:] == [] and list(reversed(sequence))[0][0] == firsts[-1]
        for index in (5, -6, 2**62):
            with pytest.raises(IndexError):
                sequence[index]
        with pytest.raises(TypeError):
            sequence["0"]
    for (_, points), contour in zip(regions, contours):
        numpy.testing.assert_array_equal(points, contour)
    for (label, values, keys), (want_label, want_values, want_keys) in zip(descriptors, records):
        assert label == want_label and keys.tolist() == want_keys
        numpy.testing.assert_array_equal(values, want_values)
    descriptors[3][1][0, 0] = -1.0
    assert descriptors[3][1][0, 0] == -1.0 and descriptors[4][1][0, 0] == 4 / 7
    # The records write back as read, through the same sequence.
    salient_points.write_descriptor_file(tmp_path / "again.beam_desc", descriptors,
                                         values_per_point=13)
    assert len(salient_points.read_descriptor_file(tmp_path / "again.beam_desc")) == 5
    held = regions[4][1]
    del regions
    assert held.tolist() == [[4, 5]] * 4


EMPTY_SEQUENCE_USES = [
    ("len", len), ("bool", bool), ("repr", repr), ("list", list), ("index", lambda r: r[0]),
    ("negative index", lambda r: r[-1]), ("slice", lambda r: r[0:2]),
    ("reversed", lambda r: list(reversed(r))),
]


@pytest.mark.parametrize("kind", ["RegionRecords", "DescriptorRecords"])
@pytest.mark.parametrize("name,use", EMPTY_SEQUENCE_USES, ids=[n for n, _ in EMPTY_SEQUENCE_USES])
def test_sequence_made_without_a_reader_is_refused_by_every_method(kind, name, use):
    """A sequence made through __new__ holds no records: each method raises TypeError, where each
    once read uninitialised memory and ended the interpreter with a segmentation fault."""
    sequence_type = getattr(salient_points, kind)
    with pytest.raises(TypeError, match="No constructor defined"):
        sequence_type()
    empty = sequence_type.__new__(sequence_type)
    with pytest.raises(TypeError, match=f"^{kind} holds no records: only read_region_file and "
                                        "read_descriptor_file make one$"):
        use(empty)
    if kind == "DescriptorRecords":
        with pytest.raises(TypeError, match="holds no records"):
            empty.values_per_point
    # A method called on something else altogether is refused the same way.
    with pytest.raises(TypeError, match="^int holds no records"):
        sequence_type.__len__(5)


def test_region_files_second_point_list_is_skipped(tmp_path):
    path = tmp_path / "second.region"
    fields = [2, 9, 1, 4, 5, 2, 70, 71, 72, 73, 8, 0, 0]
    path.write_bytes(numpy.array(fields, "<i4").tobytes())
    regions = salient_points.read_region_file(str(path))
    assert [label for label, _ in regions] == [9, 8]
    assert regions[0][1].tolist() == [[4, 5]] and regions[1][1].shape == (0, 2)


def printed_rows(tools, path):
    result = run_tool(tools["print-descriptors"], str(path))
    assert result.returncode == 0, result.stdout
    return list(csv.reader(io.StringIO(result.stdout)))


def test_descriptor_files_of_both_layouts_read_back_and_print(contours, tools, tmp_path):
    rng = numpy.random.default_rng(5)
    twelve = [(number * 10, salient_points.beam_descriptors(c), salient_points.key_indices(c))
              for number, c in enumerate(contours[:4], 1)]
    twelve.insert(2, (-7, numpy.zeros((0, 12)), numpy.zeros(0, numpy.int32)))
    thirteen = [(3, rng.random((5, 13)), [4, 0]),
                (4, rng.random((1, 13)).astype(numpy.float32), [0])]
    for values_per_point, records in [(12, twelve), (13, thirteen)]:
        path = tmp_path / f"d{values_per_point}.beam_desc"
        salient_points.write_descriptor_file(str(path), records, values_per_point=values_per_point)
        back = salient_points.read_descriptor_file(str(path))
        assert len(back) == len(records)
        for (label, values, keys), (want_label, want_values, want_keys) in zip(back, records):
            assert label == want_label
            assert values.dtype == numpy.float64 and values.shape == (len(want_values),
                                                                       values_per_point)
            numpy.testing.assert_array_equal(values, numpy.asarray(want_values, numpy.float64))
            assert keys.dtype == numpy.int32 and keys.tolist() == list(want_keys)

        rows = printed_rows(tools, path)
        assert rows[0][-1] == "key" and len(rows[0]) == 3 + values_per_point
        expected = []
        for label, values, keys in back:
            for j, row in enumerate(values):
                expected.append([label, j, *row.tolist(), int(j in set(keys.tolist()))])
        # The tool prints the shortest text that reads back as the same double.
        assert [[int(r[0]), int(r[1]), *map(float, r[2:-1]), int(r[-1])] for r in rows[1:]] \
            == expected


def test_threads_side_by_side_give_the_results_of_one(contours, tmp_path):
    def work(item):
        index, contour = item
        path = str(tmp_path / f"t{index}.beam_desc")
        record = (index, salient_points.beam_descriptors(contour),
                  salient_points.key_indices(contour))
        salient_points.write_descriptor_file(path, [record])
        region = str(tmp_path / f"t{index}.region")
        salient_points.write_region_file(region, [contour])
        (_, values, keys), = salient_points.read_descriptor_file(path)
        (_, points), = salient_points.read_region_file(region)
        samples = salient_points.uniform_sample_indices(points)
        return values.tobytes(), keys.tolist(), samples.tolist()

    items = list(enumerate(contours * 3))
    alone = [work(item) for item in items]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(work, items))
    assert together == alone


GOOD = numpy.array([[0, 0], [4, 0], [4, 4]], numpy.int32)
VALUES = numpy.full((3, 12), 0.5)


def cut_region_file(directory):
    path = directory / "cut.region"
    salient_points.write_region_file(str(path), [GOOD, GOOD])
    path.write_bytes(path.read_bytes()[:-6])
    return path


def descriptor_file(directory, cut=0, extra=b""):
    path = directory / "d.beam_desc"
    salient_points.write_descriptor_file(str(path), [(1, VALUES, [0]), (2, VALUES, [1, 2])])
    data = path.read_bytes()
    path.write_bytes(data[:len(data) - cut] + extra)
    return path


def write_records(records, **options):
    return lambda d: salient_points.write_descriptor_file(str(d / "w.beam_desc"), records,
                                                          **options)


# (name, call on a folder, exception, message with {dir} for the folder, tool that says the same)
BAD_INPUTS = [
    ("float contour", lambda d: salient_points.beam_descriptors(GOOD.astype(numpy.float64)),
     TypeError, "a contour's coordinates are integers, not float64 (round them first, e.g. with "
     "numpy.rint(...).astype(numpy.int32))", None),
    ("threads of 0", lambda d: salient_points.beam_descriptors(GOOD, threads=0), ValueError,
     "threads is 0, where a whole number of at least 1 (or None) is expected", None),
    ("negative threads", lambda d: salient_points.beam_descriptors(GOOD, -2), ValueError,
     "threads is -2, where a whole number of at least 1 (or None) is expected", None),
    ("threads of text", lambda d: salient_points.beam_descriptors(GOOD, threads="4"), TypeError,
     "threads is an integer, not str", None),
    ("contour of three columns", lambda d: salient_points.key_indices(numpy.zeros((3, 3), int)),
     ValueError, "a contour has the shape (n, 2) or (n, 1, 2), not (3, 3)", None),
    ("coordinate beyond 32 bits", lambda d: salient_points.uniform_sample_indices(
        numpy.array([[0, 2**31]])), ValueError,
     "point 0: y 2147483648 is outside the 32-bit integer range", None),
    ("contours not a sequence", lambda d: salient_points.write_region_file(str(d / "r"), 5),
     TypeError, "contours is a sequence of contours (integer arrays of shape (n, 2) or "
     "(n, 1, 2)), not int", None),
    ("second contour of floats", lambda d: salient_points.write_region_file(
        str(d / "r"), [GOOD, GOOD.astype(numpy.float32)]), TypeError,
     "contour 2 of 2: a contour's coordinates are integers, not float32 (round them first, e.g. "
     "with numpy.rint(...).astype(numpy.int32))", None),
    ("more labels than contours", lambda d: salient_points.write_region_file(
        str(d / "r"), [GOOD], labels=[1, 2]), ValueError, "labels holds 2 labels for 1 contours",
     None),
    ("label beyond 32 bits", lambda d: salient_points.write_region_file(
        str(d / "r"), [GOOD], labels=[2**31]), ValueError,
     "labels: entry 0, 2147483648, is outside the 32-bit integer range", None),
    ("label beyond 64 bits", lambda d: salient_points.write_region_file(
        str(d / "r"), [GOOD, GOOD], labels=[1, 2**64]), ValueError,
     "labels: entry 1, 18446744073709551616, is outside the 32-bit integer range", None),
    ("coordinate beyond 64 bits", lambda d: salient_points.beam_descriptors([[0, 0], [2**64, 1]]),
     ValueError, "point 1: x 18446744073709551616 is outside the 32-bit integer range", None),
    ("float labels", lambda d: salient_points.write_region_file(str(d / "r"), [GOOD],
                                                                labels=[1.0]),
     TypeError, "labels are integers, not float64", None),
    ("region file in a missing folder", lambda d: salient_points.write_region_file(
        str(d / "no" / "r.region"), [GOOD]), OSError, "Cannot write file {dir}/no/r.region", None),
    ("missing region file", lambda d: salient_points.read_region_file(str(d / "none.region")),
     OSError, "Cannot open file {dir}/none.region for reading", None),
    ("region file is a folder", lambda d: salient_points.read_region_file(str(d)),
     OSError, "Cannot open file {dir} for reading", None),
    # Reading /proc/self/mem from offset 0 fails (EIO): a read that fails is the file's fault of
    # being unreadable, not of what it holds.
    ("region file whose read fails", lambda d: salient_points.read_region_file("/proc/self/mem"),
     OSError, "Region file /proc/self/mem: a read failed", None),
    ("descriptor file whose read fails",
     lambda d: salient_points.read_descriptor_file("/proc/self/mem"),
     OSError, "Bad descriptor file /proc/self/mem: a read failed", None),
    ("contour file whose read fails", lambda d: salient_points.read_contour_text("/proc/self/mem"),
     OSError, "Cannot read file /proc/self/mem", None),
    ("cut region file", lambda d: salient_points.read_region_file(str(cut_region_file(d))),
     ValueError, "Region file {dir}/cut.region, region 2 of 2: pointCount 3 needs 24 bytes of "
     "points, but only 22 remain", "describe-regions"),
    ("missing descriptor file", lambda d: salient_points.read_descriptor_file(str(d / "none")),
     OSError, "Cannot open file {dir}/none for reading", "print-descriptors"),
    ("cut descriptor file", lambda d: salient_points.read_descriptor_file(
        str(descriptor_file(d, cut=4))), ValueError,
     "Bad descriptor file {dir}/d.beam_desc, record 2 of 2: keyCount 2 needs 8 bytes of key "
     "indices, but only 4 remain", "print-descriptors"),
    ("bytes after the last record", lambda d: salient_points.read_descriptor_file(
        str(descriptor_file(d, extra=b"\0"))), ValueError,
     "Bad descriptor file {dir}/d.beam_desc: 1 byte follows the last of its 2 records",
     "print-descriptors"),
    ("eleven values a point", write_records([], values_per_point=11), ValueError,
     "valuesPerPoint is 11, where 12 or 13 is expected", None),
    ("values_per_point of text", write_records([], values_per_point="12"), TypeError,
     "values_per_point is an integer, not str", None),
    ("values_per_point beyond 32 bits", write_records([], values_per_point=2**40), ValueError,
     "values_per_point 1099511627776 is outside the 32-bit integer range", None),
    ("records not a sequence", write_records(None), TypeError,
     "records is a sequence of (label, values, key_indices) tuples, not NoneType", None),
    ("record not a tuple", write_records([7]), TypeError,
     "record 1 of 1: a record is a (label, values, key_indices) tuple, not int", None),
    ("record of two items", write_records([(1, VALUES)]), TypeError,
     "record 1 of 1: a record is a (label, values, key_indices) tuple, not tuple of 2 items",
     None),
    ("float label", write_records([(1.0, VALUES, [])]), TypeError,
     "record 1 of 1: the label is an integer, not float", None),
    ("label beyond 32 bits", write_records([(-2**31 - 1, VALUES, [])]), ValueError,
     "record 1 of 1: the label -2147483649 is outside the 32-bit integer range", None),
    ("integer values", write_records([(1, VALUES.astype(int), [])]), TypeError,
     "record 1 of 1: the values are a floating-point array of shape (n, 12), not int64", None),
    ("thirteen values in a twelve-value file", write_records(
        [(1, VALUES, []), (2, numpy.zeros((2, 13)), [])]), ValueError,
     "record 2 of 2: the values have the shape (n, 12), not (2, 13)", None),
    ("values of one dimension", write_records([(1, numpy.zeros(12), [])]), ValueError,
     "record 1 of 1: the values have the shape (n, 12), not (12,)", None),
    ("float key indices", write_records([(1, VALUES, [0.0])]), TypeError,
     "record 1 of 1: the key indices are integers, not float64", None),
    ("key indices of two dimensions", write_records([(1, VALUES, [[0]])]), ValueError,
     "record 1 of 1: the key indices have the shape (n,), not (1, 1)", None),
    ("key index beyond 64 bits", write_records([(1, VALUES, [0, -2**64])]), ValueError,
     "record 1 of 1: the key indices: entry 1, -18446744073709551616, is outside the 32-bit "
     "integer range", None),
    ("key index past the last point", write_records([(1, VALUES, [0, 3])]), ValueError,
     "Descriptor record 1 of 1: key index 1 is 3, outside 0 to 2", None),
    ("negative key index", write_records([(1, VALUES, [0]), (2, VALUES, [-1])]), ValueError,
     "Descriptor record 2 of 2: key index 0 is -1, outside 0 to 2", None),
    ("key of a record of no points", write_records([(1, numpy.zeros((0, 12)), [0])]), ValueError,
     "Descriptor record 1 of 1: a record of pointCount 0 has no key indices, but 1 are given",
     None),
    ("descriptor file in a missing folder", lambda d: salient_points.write_descriptor_file(
        str(d / "no" / "d"), []), OSError, "Cannot write file {dir}/no/d", None),
    ("full disk", lambda d: salient_points.write_descriptor_file(
        "/dev/full", [(1, VALUES, [0])]), OSError, "Cannot write file /dev/full", None),
]


@pytest.mark.parametrize("name,call,error,message,tool", BAD_INPUTS,
                         ids=[row[0] for row in BAD_INPUTS])
def test_bad_input_is_refused_with_the_libraries_words(name, call, error, message, tool, tools,
                                                       tmp_path):
    with pytest.raises(error) as raised:
        call(tmp_path)
    assert type(raised.value) is error
    assert str(raised.value) == message.format(dir=tmp_path)
    if tool == "describe-regions":
        path = tmp_path / "cut.region"
        said = run_tool(tools[tool], str(tmp_path), str(tmp_path), path.stem)
        assert said.stdout.splitlines()[-1] == str(raised.value)
    elif tool == "print-descriptors":
        path = next((p for p in tmp_path.iterdir() if p.suffix == ".beam_desc"),
                    tmp_path / "none")
        said = run_tool(tools[tool], str(path))
        assert said.stdout.splitlines()[-1] == str(raised.value)


def test_refused_records_leave_an_existing_file_alone(tmp_path):
    path = tmp_path / "kept.beam_desc"
    path.write_bytes(b"old")
    with pytest.raises(ValueError):
        salient_points.write_descriptor_file(str(path), [(1, VALUES, [0]), (2, VALUES, [9])])
    with pytest.raises(TypeError):
        salient_points.write_descriptor_file(str(path), [(1, VALUES, [0]), (2, VALUES, [0.5])])
    assert path.read_bytes() == b"old"


def test_keys_changed_by_another_thread_are_refused_or_written_as_checked(tmp_path):
    """A thread flips a key between valid and invalid while the call runs without the
    interpreter lock: the file is refused whole or holds the keys as checked."""
    path = tmp_path / "raced.beam_desc"
    values = numpy.zeros((200_000, 12))
    keys = numpy.arange(200_000, dtype=numpy.int32)
    flipped = threading.Event()
    done = threading.Event()

    def flip():
        while not done.is_set():
            keys[0] = 10**9
            keys[0] = 0
            flipped.set()

    flipper = threading.Thread(target=flip)
    flipper.start()
    written = refused = 0
    try:
        flipped.wait()
        for _ in range(40):
            path.write_bytes(b"old")
            try:
                salient_points.write_descriptor_file(str(path), [(1, values, keys)])
            except ValueError as error:
                assert "key index 0 is 1000000000" in str(error)
                assert path.read_bytes() == b"old"
                refused += 1
                continue
            [(label, read_values, read_keys)] = salient_points.read_descriptor_file(str(path))
            assert label == 1 and read_values.shape == (200_000, 12)
            assert read_keys[0] == 0 and (read_keys[1:] == numpy.arange(1, 200_000)).all()
            written += 1
    finally:
        done.set()
        flipper.join()
    assert written + refused == 40


# Every path argument, as (name, call with the path); the writers write a small valid file.
PATH_CALLS = [
    ("read_contour_text", salient_points.read_contour_text),
    ("write_contour_text", lambda path: salient_points.write_contour_text(path, GOOD)),
    ("read_region_file", salient_points.read_region_file),
    ("write_region_file", lambda path: salient_points.write_region_file(path, [GOOD])),
    ("read_descriptor_file", salient_points.read_descriptor_file),
    ("write_descriptor_file",
     lambda path: salient_points.write_descriptor_file(path, [(1, VALUES, [0])])),
]
PATH_IDS = [name for name, _ in PATH_CALLS]


@pytest.mark.parametrize("name,call", PATH_CALLS, ids=PATH_IDS)
def test_nul_in_a_path_is_refused_and_nothing_is_opened(name, call, tmp_path):
    """A NUL once cut the name short: victim\\0.txt wrote victim."""
    victim = tmp_path / "victim"
    victim.write_bytes(b"old")
    for path in (str(victim) + "\0.txt", bytes(victim) + b"\0.txt",
                 tmp_path / "victim\0.txt"):
        with pytest.raises(ValueError, match="^embedded null byte$"):
            call(path)
    assert victim.read_bytes() == b"old"
    assert [p.name for p in tmp_path.iterdir()] == ["victim"]


def test_paths_as_path_objects_bytes_and_undecodable_names(tmp_path):
    undecodable = bytes(tmp_path) + b"/\xfe-file"
    for name, call in PATH_CALLS:
        if name.startswith("write"):
            call(tmp_path / f"{name}.out")
            written = (tmp_path / f"{name}.out").read_bytes()
            call(undecodable)
            assert (tmp_path / "\udcfe-file").read_bytes() == written, name
            call(os.fsdecode(undecodable))
            assert (tmp_path / os.fsdecode(b"\xfe-file")).read_bytes() == written, name
            read = next(reader for reader_name, reader in PATH_CALLS
                        if reader_name == name.replace("write", "read"))
            for path in (tmp_path / f"{name}.out", bytes(tmp_path / f"{name}.out"),
                         undecodable, os.fsdecode(undecodable)):
                assert len(read(path)) == 1 if name != "write_contour_text" else \
                    read(path).shape == GOOD.shape, (name, path)
        else:
            missing = bytes(tmp_path) + b"/\xfe-missing"
            with pytest.raises(OSError) as raised:
                call(missing)
            assert os.fsdecode(missing) in str(raised.value), name
    with pytest.raises(TypeError):
        salient_points.read_region_file(7)
