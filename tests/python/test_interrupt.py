"""Ctrl-C while a read or write waits on a silent pipe: KeyboardInterrupt within a moment, as
Python's own open(...).read() gives it, where the call once waited for ever."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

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
