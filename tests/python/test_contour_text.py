"""Contour text through the module: what salient-points reads and writes, with its messages."""

import warnings

import numpy
import pytest

import salient_points
from conftest import run_tool


def test_round_trip_and_the_tool_reads_it(traced_contours, salient_points_exe, tmp_path):
    path = tmp_path / "c.txt"
    for contour in traced_contours[:5]:
        salient_points.write_contour_text(str(path), contour)
        numpy.testing.assert_array_equal(salient_points.read_contour_text(str(path)),
                                         contour.reshape(-1, 2))
        result = run_tool(salient_points_exe, str(path), str(tmp_path / "o.txt"), "1", "2")
        assert result.returncode == 0 and f"{len(contour)} original contour points" in result.stdout


def test_writes_the_tool_format_exactly(tmp_path):
    path = tmp_path / "c.txt"
    salient_points.write_contour_text(str(path), numpy.array([[1, -2], [30, 4]]))
    assert path.read_bytes() == b"2\n1 -2 30 4 "


READ_ERRORS = [
    ("cut", b"3\n0 0 1 1 2", ValueError,
     "Bad contour file {path}: the point count 3 needs at least 12 more bytes, but only 10 follow it"),
    ("not a number", b"2\n0 0 x 1", ValueError,
     "Bad contour file {path}: point 1: x is not an integer (found \"x\")"),
    ("decimal", b"1\n12.5 3", ValueError,
     "Bad contour file {path}: point 0: x is not an integer (found \"12.5\")"),
    ("empty", b"", ValueError,
     "Bad contour file {path}: the point count is missing (the file holds no number)"),
]


@pytest.mark.parametrize("name,content,error,message", READ_ERRORS,
                         ids=[row[0] for row in READ_ERRORS])
def test_read_errors_carry_the_tools_line(name, content, error, message, tmp_path,
                                          salient_points_exe):
    path = tmp_path / "bad.txt"
    path.write_bytes(content)
    with pytest.raises(error) as raised:
        salient_points.read_contour_text(str(path))
    assert str(raised.value) == message.format(path=path)
    tool = run_tool(salient_points_exe, str(path), str(tmp_path / "o.txt"), "1", "1")
    assert tool.stdout.splitlines()[-1] == str(raised.value)


REST_NOTES = [
    ("no count line", b"1 2\n3 4\n5 6", [[2, 3]],
     "Note: {path} holds 3 more numbers after its 1 point; the count on its first line decides"),
    ("text after the points", b"2\n0 0 5 5\nx y\n", [[0, 0], [5, 5]],
     "Note: {path} holds more text after its 2 points; the count on its first line decides"),
]


@pytest.mark.parametrize("name,content,points,note", REST_NOTES, ids=[row[0] for row in REST_NOTES])
def test_more_after_the_points_warns_with_the_tools_note(name, content, points, note, tmp_path,
                                                          salient_points_exe):
    """The count decides, as in salient-points; what follows its points is a UserWarning with the
    note the tool prints."""
    path = tmp_path / "c.txt"
    path.write_bytes(content)
    with pytest.warns(UserWarning) as warned:
        read = salient_points.read_contour_text(str(path))
    numpy.testing.assert_array_equal(read, numpy.array(points, numpy.int32))
    assert [str(w.message) for w in warned] == [note.format(path=path)]
    tool = run_tool(salient_points_exe, str(path), str(tmp_path / "o.txt"), "1", "1")
    assert tool.returncode == 0 and tool.stdout.splitlines()[1] == str(warned[0].message)


def test_written_form_reads_without_a_warning(tmp_path):
    path = tmp_path / "c.txt"
    path.write_bytes(b"2\n1 -2 30 4 \n")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        numpy.testing.assert_array_equal(salient_points.read_contour_text(str(path)),
                                         [[1, -2], [30, 4]])


def test_a_warning_turned_into_an_error_raises(tmp_path):
    path = tmp_path / "c.txt"
    path.write_bytes(b"1 2\n3 4\n5 6")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="holds 3 more numbers"):
            salient_points.read_contour_text(str(path))


def test_missing_or_unwritable_files_raise_os_error(tmp_path):
    with pytest.raises(OSError, match="Cannot read file "):
        salient_points.read_contour_text(str(tmp_path / "missing.txt"))
    with pytest.raises(OSError, match="Cannot read file "):
        salient_points.read_contour_text(str(tmp_path))
    with pytest.raises(OSError, match="Cannot write file "):
        salient_points.write_contour_text(str(tmp_path / "no" / "c.txt"), numpy.zeros((1, 2), int))
    with pytest.raises(OSError, match="Cannot write file /dev/full"):
        salient_points.write_contour_text("/dev/full", numpy.zeros((10, 2), int))
