"""Salient points of 2-D contours: the Douglas-Peucker approximation of the salient-points tool,
with each kept vertex's index in the contour, and the contour text files; and the description
toolkit: the beam descriptors and key points describe-regions writes, region files and descriptor
files."""

import os
from typing import Any, Iterable, Optional, Sequence, Tuple, Union, overload

import numpy
import numpy.typing

# The project version, as the programs' --version gives it.
__version__: str

# An integer array of shape (n, 2) or (n, 1, 2), as cv2.findContours gives; contiguous int32 is
# used without a copy, other integer types are converted with a range check.
ContourLike = numpy.typing.ArrayLike
# A path as open() takes it: str, bytes or os.PathLike; a NUL byte in it is ValueError.
PathLike = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# Integers of shape (n,): a list of ints or an integer array, int32 used without a copy.
IndicesLike = numpy.typing.ArrayLike
# One descriptor record: the label, the values of shape (n, V) and the key indices.
DescriptorRecord = Tuple[
    int, numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.int32]
]

def approximate(
    contour: ContourLike, precision: float, *, closed: bool
) -> numpy.typing.NDArray[numpy.int32]:
    """The Douglas-Peucker vertices at `precision` pixels (narrowed to a 32-bit float), as an
    int32 array of shape (m, 2): those of cv2.approxPolyDP of OpenCV 4.6. `closed` is True or
    False (numpy.bool_ too); anything else is TypeError."""

def kept_indices(
    contour: ContourLike, precision: float, *, closed: bool
) -> numpy.typing.NDArray[numpy.int32]:
    """The contour position each vertex of approximate() was kept from, shape (m,)."""

def first_match_indices(
    contour: ContourLike, precision: float, *, closed: bool
) -> numpy.typing.NDArray[numpy.int32]:
    """The indices salient-points writes: for each vertex, the first contour index after the
    previous vertex's whose point equals it, shape (m,)."""

def approximate_many(
    contours: Iterable[ContourLike], precision: float, *, closed: bool,
    threads: Optional[int] = None
) -> list[numpy.typing.NDArray[numpy.int32]]:
    """approximate() of each contour, in order, worked on `threads` threads (at least 1, else
    ValueError; None: every core this process may run on): the same arrays for every count. An
    error names the contour ("contour 3 of 10: ...")."""

def kept_indices_many(
    contours: Iterable[ContourLike], precision: float, *, closed: bool,
    threads: Optional[int] = None
) -> list[numpy.typing.NDArray[numpy.int32]]:
    """kept_indices() of each contour, worked as approximate_many() works."""

def first_match_indices_many(
    contours: Iterable[ContourLike], precision: float, *, closed: bool,
    threads: Optional[int] = None
) -> list[numpy.typing.NDArray[numpy.int32]]:
    """first_match_indices() of each contour, worked as approximate_many() works."""

def beam_descriptors_many(
    contours: Iterable[ContourLike], *, threads: Optional[int] = None
) -> list[numpy.typing.NDArray[numpy.float64]]:
    """beam_descriptors() of each contour, in order, bit for bit whatever `threads` (at least 1,
    else ValueError; None: every core this process may run on): many small contours at once and
    a large one in pieces. An error names the contour ("contour 3 of 10: ...")."""

def read_contour_text(path: PathLike) -> numpy.typing.NDArray[numpy.int32]:
    """The points of a contour text file, shape (n, 2). A file that holds more after the points
    its count announces gives a UserWarning with the note salient-points prints."""

def write_contour_text(path: PathLike, contour: ContourLike) -> None:
    """Writes `contour` as a contour text file."""

def beam_descriptors(contour: ContourLike,
                     threads: Optional[int] = None) -> numpy.typing.NDArray[numpy.float64]:
    """The twelve beam-descriptor values of each point, those describe-regions writes for the
    contour, bit for bit whatever `threads`: shape (n, 12), row j for point j. `threads`: how many
    threads compute the points (at least 1, else ValueError); None: every core this process may
    run on."""

def uniform_sample_indices(contour: ContourLike) -> numpy.typing.NDArray[numpy.int32]:
    """describe-regions' uniform samples: min(50, n) indices 0, s, 2s, ... with
    s = n // min(50, n), shape (m,)."""

def key_indices(contour: ContourLike) -> numpy.typing.NDArray[numpy.int32]:
    """The key indices describe-regions writes: the uniform samples merged with the vertices'
    indices of the approximation at precision 3 (open curve), ascending, shape (k,)."""

# One region: the label and its points of shape (n, 2).
RegionRecord = Tuple[int, numpy.typing.NDArray[numpy.int32]]

class RegionRecords(Sequence[RegionRecord]):
    """The regions read_region_file returns, held as the file holds them (20 bytes a region beside
    its points); each tuple is made when it is indexed and views the held points."""

    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> RegionRecord: ...
    @overload
    def __getitem__(self, index: slice) -> list[RegionRecord]: ...

class DescriptorRecords(Sequence[DescriptorRecord]):
    """The records read_descriptor_file returns, held as the file holds them (20 bytes a record
    beside its values and keys); each tuple is made when it is indexed and views the held
    values."""

    @property
    def values_per_point(self) -> int: ...
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> DescriptorRecord: ...
    @overload
    def __getitem__(self, index: slice) -> list[DescriptorRecord]: ...

def regions_from_labels(
    labels: numpy.typing.ArrayLike, *, min_points: int = 0
) -> list[Tuple[int, numpy.typing.NDArray[numpy.int32]]]:
    """The regions regions-from-labels writes for a label image, a 2-D integer array (0 the
    background): one (label, contour) per piece of each label, labels ascending, a label's pieces
    by their first pixel in row order; each contour the piece's outer border (holes not traced),
    as cv2.findContours (RETR_EXTERNAL, CHAIN_APPROX_NONE) traces the label's own mask, shape
    (n, 2). Pieces whose contour has fewer than `min_points` points are left out. Labels outside
    0 to 2147483647 are ValueError, other than integers TypeError."""

class LabelPolygon:
    """One polygon of label_polygons: a piece of a label, its exterior and holes; its arrays view
    the points of the LabelPolygonList it came from, which they keep alive."""

    @property
    def label(self) -> int: ...
    @property
    def piece(self) -> int: ...
    @property
    def area(self) -> int: ...
    @property
    def parts(
        self,
    ) -> list[Tuple[numpy.typing.NDArray[numpy.int32], list[numpy.typing.NDArray[numpy.int32]]]]:
        """Each part as (exterior, holes), rings of shape (n, 2), each vertex once; one part unless
        the piece's pixels meet only at corners."""
    @property
    def __geo_interface__(self) -> dict[str, Any]:
        """{"type": "Polygon" or "MultiPolygon", "coordinates": ...}, each ring closed (its first
        vertex again at the end), as shapely.geometry.shape takes it."""

class LabelPolygonList(Sequence[LabelPolygon]):
    """The polygons label_polygons returns, held as the library holds them; each LabelPolygon is
    made when it is indexed. __geo_interface__ is their FeatureCollection, each Feature with its
    label and piece as properties."""

    @property
    def __geo_interface__(self) -> dict[str, Any]: ...
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> LabelPolygon: ...
    @overload
    def __getitem__(self, index: slice) -> list[LabelPolygon]: ...

def label_polygons(
    labels: numpy.typing.ArrayLike,
    *,
    connectivity: int = 8,
    geometry: str = "corners",
    min_area: int = 0,
) -> LabelPolygonList:
    """The polygons of a label image, one per piece in the order of regions_from_labels: pieces
    8-connected (or 4); in "corners" geometry rings through pixel corners, exteriors
    counter-clockwise and holes clockwise, every polygon valid and its area its pixel count; in
    "centres" geometry each exterior the piece's regions_from_labels contour and each hole the
    chain of its own pixel centres around it. Pieces of fewer than `min_area` pixels are left
    out. ValueError for a connectivity other than 4 or 8, or another geometry, and for
    connectivity=4 with the "centres" geometry."""

def read_region_file(path: PathLike) -> RegionRecords:
    """Each region as (label, points of shape (n, 2)); second point lists are skipped."""

def write_region_file(
    path: PathLike, contours: Iterable[ContourLike], labels: Optional[IndicesLike] = None
) -> None:
    """Writes one region per contour, the bytes make-region-file writes: labelled 1, 2, ... in
    order, or with `labels`."""

def read_descriptor_file(path: PathLike) -> DescriptorRecords:
    """Each record as (label, values of shape (n, V), key indices), V the file's 12 or 13."""

def write_descriptor_file(
    path: PathLike,
    records: Iterable[Sequence[object]],
    values_per_point: int = 12,
) -> None:
    """Writes records of (label, values of shape (n, values_per_point), key indices) as a
    descriptor file; every record is checked before the file is opened."""
