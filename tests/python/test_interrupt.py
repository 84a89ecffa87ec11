"""Ctrl-C while a read or write waits on a silent pipe: KeyboardInterrupt within a moment, as
Python's own open(...).read() gives it, where the call once waited for ever."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import salient_points

BIG = "numpy.zeros((1_000_000, 2), numpy.int32)"

# (name, call, what the test holds open on the FIFO: "writer" for a reader that waits for bytes,
# "reader" for a writer that waits for room, None for an open that waits for the other end.)
CALLS = [
    ("read_contour_text", "sp.read_contour_text(path)", "writer"),
    ("read_region_file", "sp.read_region_file(path)", "writer"),
    ("read_descriptor_file", "sp.read_descriptor_file(path)", "writer"),
    ("read_region_file_open", "sp.read_region_file(path)", None),
    ("write_contour_text", f"sp.write_contour_text(path, {BIG})", "reader"),
    ("write_region_file", f"sp.write_region_file(path, [{BIG}])", "reader"),
    ("write_descriptor_file",
     "sp.write_descriptor_file(path, [(1, numpy.zeros((100_000, 12)), [0])])", "reader"),
    ("write_region_file_open", f"sp.write_region_file(path, [{BIG}])", None),
]


@pytest.mark.parametrize("name,call,other_end", CALLS, ids=[name for name, _, _ in CALLS])
def test_ctrl_c_stops_a_call_that_waits_on_a_silent_pipe(name, call, other_end, tmp_path):
    path = tmp_path / "fifo"
    os.mkfifo(path)
    # Opened for reading and writing, the FIFO has both ends at once and never sends or takes a
    # byte: the call's read waits for data, its write for room.
    held = os.open(path, os.O_RDWR) if other_end else None
    script = ("import sys, numpy\nimport salient_points as sp\npath = sys.argv[1]\n"
              "print('ready', flush=True)\ntry:\n" + textwrap.indent(call, "    ") +
              "\nexcept KeyboardInterrupt:\n    print('KeyboardInterrupt', flush=True)\n"
              "else:\n    print('returned', flush=True)\n")
    child = subprocess.Popen([sys.executable, "-c", script, str(path)], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "ready\n"
        time.sleep(0.5)  # into the call's wait
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=10)
    finally:
        child.kill()
        if held is not None:
            os.close(held)
    assert (child.returncode, out) == (0, "KeyboardInterrupt\n"), err


# Calls that compute for many seconds uninterrupted (more on a slower machine): a contour's
# descriptors on one thread, a label image of 16,000 one-pixel diagonal stripes of three labels
# (two border points a pixel, about two seconds of tracing), and a list of long contours.
WALK = ("numpy.cumsum(numpy.random.default_rng({seed}).integers(-1, 2, ({n}, 2)), axis=0)"
        ".astype(numpy.int32)")
LONG_CALLS = [
    ("beam_descriptors", f"walk = {WALK.format(seed=0, n=200_000)}",
     "sp.beam_descriptors(walk, threads=1)"),
    ("beam_descriptors_threads", f"walk = {WALK.format(seed=0, n=400_000)}",
     "sp.beam_descriptors(walk, threads=2)"),
    ("regions_from_labels",
     "labels = numpy.add.outer((numpy.arange(8192) % 3).astype(numpy.uint8), "
     "(numpy.arange(16384) % 3).astype(numpy.uint8))\nlabels %= 3\nlabels += 1",
     "sp.regions_from_labels(labels)"),
    ("approximate_many", f"walks = [{WALK.format(seed='k', n=100_000)} for k in range(100)] * 60",
     "sp.approximate_many(walks, 0.5, closed=False, threads=2)"),
    ("beam_descriptors_many", f"walks = [{WALK.format(seed='k', n=100_000)} for k in range(4)]",
     "sp.beam_descriptors_many(walks, threads=2)"),
]


@pytest.mark.parametrize("name,setup,call", LONG_CALLS, ids=[name for name, _, _ in LONG_CALLS])
def test_ctrl_c_stops_a_long_computation_within_a_moment(name, setup, call):
    """SIGINT half a second into the call: KeyboardInterrupt within a second of the signal (about
    0.01 to 0.07 s as measured), where the call once went on to its end. Nothing half-made is
    returned."""
    script = ("import sys, time, numpy\nimport salient_points as sp\n" + setup +
              "\nprint('ready', flush=True)\ntry:\n    result = " + call +
              "\nexcept KeyboardInterrupt:\n    print('KeyboardInterrupt', time.monotonic(), "
              "flush=True)\nelse:\n    print('returned', flush=True)\n")
    child = subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "ready\n", child.stderr.read()
        time.sleep(0.5)  # into the computation
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
    word, _, when = out.strip().partition(" ")
    assert (child.returncode, word) == (0, "KeyboardInterrupt"), out + err
    assert float(when) - sent < 1.0
