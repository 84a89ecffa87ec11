"""Salient points of 2-D contours: the Douglas-Peucker approximation of the salient-points tool,
with each kept vertex's index in the contour, and the contour text files."""

import os
from typing import Union

import numpy
import numpy.typing

# An integer array of shape (n, 2) or (n, 1, 2), as cv2.findContours gives; contiguous int32 is
# used without a copy, other integer types are converted with a range check.
ContourLike = numpy.typing.ArrayLike
PathLike = Union[str, os.PathLike[str]]

def approximate(
    contour: ContourLike, precision: float, *, closed: bool
) -> numpy.typing.NDArray[numpy.int32]:
    """The Douglas-Peucker vertices at `precision` pixels (narrowed to a 32-bit float), as an
    int32 array of shape (m, 2): those of cv2.approxPolyDP of OpenCV 4.6."""

def kept_indices(
    contour: ContourLike, precision: float, *, closed: bool
) -> numpy.typing.NDArray[numpy.int32]:
    """The contour position each vertex of approximate() was kept from, shape (m,)."""

def first_match_indices(
    contour: ContourLike, precision: float, *, closed: bool
) -> numpy.typing.NDArray[numpy.int32]:
    """The indices salient-points writes: for each vertex, the first contour index after the
    previous vertex's whose point equals it, shape (m,)."""

def read_contour_text(path: str) -> numpy.typing.NDArray[numpy.int32]:
    """The points of a contour text file, shape (n, 2)."""

def write_contour_text(path: str, contour: ContourLike) -> None:
    """Writes `contour` as a contour text file."""
