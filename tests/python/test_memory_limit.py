"""Conversions that cannot be held, each run in an interpreter of its own under an address-space
limit: the module raises MemoryError (or numpy's own error) and the interpreter goes on, where a
copy numpy could not make was once read as if it had been made."""

import os
import resource
import struct
import subprocess
import sys
import textwrap

import pytest

LIMIT_BYTES = 3_000_000 * 1024

# Each argument forces a converted copy: a broadcast view of a few bytes that would expand to
# tens of gigabytes, or an ordinary array whose 64-bit copy is past the limit.
BIG_INT64 = "numpy.broadcast_to(numpy.zeros((1, 2), numpy.int32), (2**31 - 1, 2))"
BIG_INT16 = "numpy.broadcast_to(numpy.zeros((1, 2), numpy.int16), (2**31 - 1, 2))"
HELD_INT16 = "numpy.zeros((200_000_000, 2), numpy.int16)"
BIG_KEYS = "numpy.broadcast_to(numpy.zeros(1, numpy.int64), (2**31 - 1,))"
BIG_FLOAT32 = "numpy.broadcast_to(numpy.zeros((1, 12), numpy.float32), (2**28, 12))"
SMALL = "numpy.array([[0, 0], [4, 0], [4, 4]], numpy.int32)"

CALLS = [
    ("approximate_int64_view", f"sp.approximate({BIG_INT64}, 1, closed=True)"),
    ("approximate_int16_view", f"sp.approximate({BIG_INT16}, 1, closed=True)"),
    ("approximate_int16_array", f"sp.approximate({HELD_INT16}, 1, closed=True)"),
    ("kept_indices_int16_view", f"sp.kept_indices({BIG_INT16}, 1, closed=False)"),
    ("first_match_indices_int16_view", f"sp.first_match_indices({BIG_INT16}, 1, closed=True)"),
    ("beam_descriptors_int64_view", f"sp.beam_descriptors({BIG_INT64})"),
    ("beam_descriptors_int16_array", f"sp.beam_descriptors({HELD_INT16})"),
    ("key_indices_int16_view", f"sp.key_indices({BIG_INT16})"),
    ("uniform_sample_indices_int16_view", f"sp.uniform_sample_indices({BIG_INT16})"),
    ("write_contour_text_int16_view", f"sp.write_contour_text('out.txt', {BIG_INT16})"),
    ("write_region_file_contour", f"sp.write_region_file('out.region', [{BIG_INT64}])"),
    ("write_region_file_labels", f"sp.write_region_file('out.region', [{SMALL}], {BIG_KEYS})"),
    ("write_descriptor_file_float32_values",
     f"sp.write_descriptor_file('out.beam_desc', [(1, {BIG_FLOAT32}, [0])])"),
    ("write_descriptor_file_keys",
     f"sp.write_descriptor_file('out.beam_desc', [(1, numpy.zeros((4, 12)), {BIG_KEYS})])"),
]


def run_limited(call, folder, limit_bytes=LIMIT_BYTES):
    """Runs `call` in an interpreter of its own under `limit_bytes` of address space; its output
    says whether the call raised MemoryError."""
    script = ("import numpy\nimport salient_points as sp\ntry:\n" + textwrap.indent(call, "    ") +
              "\nexcept MemoryError:\n    print('MemoryError')\nelse:\n    print('no error')\n")
    return subprocess.run([sys.executable, "-c", script], cwd=folder,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                (limit_bytes, limit_bytes)),
                          env={**os.environ, "OPENBLAS_NUM_THREADS": "1"}, timeout=120)


@pytest.mark.parametrize("name,call", CALLS, ids=[name for name, _ in CALLS])
def test_copy_that_cannot_be_made_is_memory_error_under_memory_limit(name, call, tmp_path):
    result = run_limited(call, tmp_path)
    assert (result.returncode, result.stdout) == (0, "MemoryError\n"), result.stderr
    assert not list(tmp_path.iterdir())


def test_many_empty_records_under_memory_limit_never_abort(tmp_path):
    """5,000,000 records of no points (a 40 MB file) under 2 GB of address space: read, or
    MemoryError, and the interpreter goes on. It once ended in the C library's abort."""
    (tmp_path / "empty.beam_desc").write_bytes(
        struct.pack("<ii", 5_000_000, 12) + struct.pack("<ii", 1, 0) * 5_000_000)
    result = run_limited(
        "assert len(sp.read_descriptor_file('empty.beam_desc')) == 5_000_000\n"
        "sp.approximate([[0, 0], [9, 9]], 1, closed=True)", tmp_path, 2_000_000 * 1024)
    assert result.returncode == 0 and result.stdout in ("MemoryError\n", "no error\n"), \
        result.stderr


def test_many_empty_records_read_within_a_few_times_their_size(tmp_path):
    """The same 40 MB file read whole under 700 MB of address space (the interpreter and numpy
    take most of it): the records are held as the file holds them, where building each record on
    reading once took 2.3 GB."""
    (tmp_path / "empty.beam_desc").write_bytes(
        struct.pack("<ii", 5_000_000, 12) + struct.pack("<ii", 1, 0) * 5_000_000)
    result = run_limited(
        "records = sp.read_descriptor_file('empty.beam_desc')\n"
        "assert len(records) == 5_000_000 and records[-1][0] == 1\n"
        "assert records[4_999_999][1].shape == (0, 12)", tmp_path, 700_000 * 1024)
    assert (result.returncode, result.stdout) == (0, "no error\n"), result.stderr


def test_contour_text_whose_points_cannot_be_held_is_the_tools_line(tmp_path):
    """A count the file can hold (a sparse file of 9 GiB) whose 16 GiB of points the limit
    cannot: MemoryError with the line salient-points prints, which names the count."""
    with open(tmp_path / "sparse.txt", "wb") as sparse:
        sparse.write(b"2147483647\n")
        sparse.truncate(9 << 30)
    result = run_limited("try:\n    sp.read_contour_text('sparse.txt')\n"
                         "except MemoryError as shortage:\n    print(shortage)\n    raise",
                         tmp_path)
    assert (result.returncode, result.stdout) == (
        0, "Not enough memory for the 2147483647 points of sparse.txt\nMemoryError\n"), \
        result.stderr


def test_many_threads_under_memory_limit_give_the_results_of_one(tmp_path):
    """beam_descriptors and approximate_many at 1,024 threads under 300 MB of address space (the
    interpreter and numpy take about 70 MB): the results of one thread, where the threads once took
    the address space and the call raised MemoryError."""
    result = run_limited(textwrap.dedent("""\
        steps = numpy.random.default_rng(0).integers(-1, 2, (20000, 2))
        walk = numpy.cumsum(steps, axis=0).astype(numpy.int32)
        many = sp.beam_descriptors(walk, threads=1024)
        assert (many == sp.beam_descriptors(walk, threads=1)).all()
        pieces = [walk[: k * 10] for k in range(1, 2000)]
        wide = sp.approximate_many(pieces, 1.0, closed=False, threads=1024)
        narrow = sp.approximate_many(pieces, 1.0, closed=False, threads=1)
        assert all((a == b).all() for a, b in zip(wide, narrow))"""), tmp_path, 300_000 * 1024)
    assert (result.returncode, result.stdout) == (0, "no error\n"), result.stderr


def test_region_file_with_a_sparse_tail_reads_under_memory_limit(tmp_path):
    """One record, then 40 GiB of zero bytes: read within 700 MB of address space."""
    path = tmp_path / "tail.region"
    path.write_bytes(struct.pack("<10i", 1, 7, 3, 0, 0, 5, 0, 5, 5, 0))
    os.truncate(path, 40 << 30)
    result = run_limited("assert len(sp.read_region_file('tail.region')) == 1", tmp_path,
                         700_000 * 1024)
    assert (result.returncode, result.stdout) == (0, "no error\n"), result.stderr
