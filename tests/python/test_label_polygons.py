"""label_polygons: label images drawn as text (the cases that break polygon tracers: holes that
touch their exterior or each other at a corner, checkerboards, one-pixel holes and pieces, rings
nested in other labels' holes, labels on the border), drawn with cv2 and random, against
rasterio.features.shapes (GDAL's polygonize) as the corner geometry's reference, and against what
any correct answer holds: valid for shapely, each piece's pixels exactly, its area its pixel
count, in the order of regions_from_labels; the centres geometry against cv2.findContours
RETR_CCOMP; the GeoJSON of regions-from-labels against the module; the documented blocks as written."""

import concurrent.futures
import json
import os
import pathlib
import subprocess
import sys

import cv2
import numpy
import pytest
import rasterio.features
import shapely.geometry

import salient_points


def drawn(text):
    """A label image from rows of characters: "." the background, a digit its label."""
    rows = [row.strip() for row in text.strip().splitlines()]
    return numpy.array([[0 if c == "." else int(c) for c in row] for row in rows], numpy.int32)


TRICKY = {
    "hole touching the exterior at a corner": """
        .....
        .111.
        .1.1.
        .11..
        .....""",
    "two holes touching at a corner": """
        11111
        1.111
        11.11
        11111""",
    "checkerboard": "\n".join("".join("12"[(x + y) % 2] for x in range(7)) for y in range(6)),
    "checkerboard on the background": "\n".join(
        "".join("1."[(x + y) % 2] for x in range(7)) for y in range(6)),
    "one-pixel hole": """
        111
        1.1
        111""",
    "one-pixel piece": """
        ...
        .1.
        ...""",
    "one pixel alone": "5",
    "pieces meeting at a corner": """
        11..
        11..
        ..11
        ..11""",
    "nested rings with other labels": """
        11111111111
        1.........1
        1.2222222.1
        1.2.....2.1
        1.2.111.2.1
        1.2.131.2.1
        1.2.111.2.1
        1.2.....2.1
        1.2222222.1
        1.........1
        11111111111""",
    "hole holding another piece of its label": """
        1111111
        1.....1
        1.111.1
        1.1.1.1
        1.111.1
        1.....1
        1111111""",
    "labels at the image border": """
        1122
        1122
        3344
        3344""",
    "a diagonal line": """
        1....
        .1...
        ..1..
        ...1.
        ....1""",
    "hole whose pixels meet only at a corner": """
        1111
        1.11
        11.1
        1111""",
}


def random_labels(seed, shape=(40, 50), labels=3, fill=0.6):
    """Salt of a few labels on the background: every kind of corner meeting, many times."""
    rng = numpy.random.default_rng(seed)
    values = rng.integers(1, labels + 1, shape).astype(numpy.int32)
    values[rng.random(shape) > fill] = 0
    return values


def cv2_labels():
    """Discs, a ring with another label in its hole, touching rectangles, a label cut by the
    border, two pieces of one label; int32."""
    image = numpy.zeros((90, 120), numpy.int32)
    cv2.circle(image, (25, 25), 15, 1, -1)
    cv2.circle(image, (80, 40), 30, 2, 8)
    cv2.circle(image, (80, 40), 9, 3, -1)
    cv2.rectangle(image, (0, 60), (30, 89), 4, -1)
    cv2.rectangle(image, (31, 60), (50, 80), 5, -1)
    cv2.circle(image, (110, 85), 6, 4, -1)
    return image


IMAGES = {**{name: drawn(text) for name, text in TRICKY.items()},
          "drawn with cv2": cv2_labels(),
          **{f"random {seed}": random_labels(seed) for seed in range(4)},
          "random dense": random_labels(9, (30, 30), labels=2, fill=0.9)}


def signed_area(ring):
    x, y = numpy.asarray(ring, numpy.int64).T
    return int((x * numpy.roll(y, -1) - numpy.roll(x, -1) * y).sum()) / 2


def simple_loops(ring):
    """A ring (closed or not) split at each vertex it passes twice into loops that touch nothing
    of themselves: how a self-touching ring of rasterio's reads as valid rings."""
    points = [tuple(int(v) for v in p) for p in ring]
    if len(points) > 1 and points[0] == points[-1]:
        points.pop()
    loops, path, seen = [], [], {}
    for p in points:
        if p in seen:
            start = seen[p]
            loops.append(path[start:])
            for q in path[start + 1:]:
                del seen[q]
            del path[start + 1:]
        else:
            seen[p] = len(path)
            path.append(p)
    loops.append(path)
    return [loop for loop in loops if len(loop) >= 3]


def canonical(loop):
    """A loop without collinear vertices, counter-clockwise as written, from its least vertex."""
    points = [tuple(int(v) for v in p) for p in loop]
    changed = True
    while changed and len(points) > 3:
        changed = False
        for k in range(len(points)):
            a, b, c = points[k - 1], points[k], points[(k + 1) % len(points)]
            if (b[0] - a[0]) * (c[1] - b[1]) == (b[1] - a[1]) * (c[0] - b[0]):
                del points[k]
                changed = True
                break
    if signed_area(points) < 0:
        points.reverse()
    start = points.index(min(points))
    return tuple(points[start:] + points[:start])


def normalised_parts(label, rings_of_parts):
    """(label, exterior, holes) for each simple part of a polygon given as parts of rings (the
    first of each part its exterior), every ring split into simple loops and made canonical; a
    loop is an exterior or a hole by its turn against its ring's, a hole given to the exterior
    that holds it."""
    exteriors, holes = [], []
    for rings in rings_of_parts:
        for index, ring in enumerate(rings):
            turn = 1 if signed_area(numpy.asarray(ring)[:, :2]) > 0 else -1
            for loop in simple_loops(ring):
                is_hole = (signed_area(loop) * turn < 0) != (index > 0)
                (holes if is_hole else exteriors).append(canonical(loop))
    held = {exterior: [] for exterior in exteriors}
    for hole in holes:
        inside = shapely.geometry.Polygon(hole).representative_point()
        owner = [e for e in exteriors if shapely.geometry.Polygon(e).contains(inside)]
        owner = min(owner, key=lambda e: shapely.geometry.Polygon(e).area)
        held[owner].append(hole)
    return [(label, exterior, tuple(sorted(held[exterior]))) for exterior in exteriors]


def our_parts(polygons):
    found = []
    for polygon in polygons:
        rings = [[exterior, *holes] for exterior, holes in polygon.parts]
        found.extend(normalised_parts(polygon.label, rings))
    return sorted(found)


def rasterio_parts(labels, connectivity):
    """rasterio's parts, normalised, and those of its polygons that are valid."""
    found, valid = [], []
    for geometry, value in rasterio.features.shapes(labels, mask=labels != 0,
                                                    connectivity=connectivity):
        parts = ([geometry["coordinates"]] if geometry["type"] == "Polygon"
                 else geometry["coordinates"])
        normalised = normalised_parts(int(value), parts)
        found.extend(normalised)
        if shapely.geometry.shape(geometry).is_valid:
            valid.extend(normalised)
    return sorted(found), sorted(valid)


@pytest.mark.parametrize("connectivity", [4, 8])
@pytest.mark.parametrize("name", IMAGES)
def test_corners_are_rasterios_polygons_made_valid(name, connectivity):
    """The same rings as rasterio's, once its self-touching rings are split where they touch
    themselves: all of them at 4; at 8, every one of its valid polygons."""
    labels = IMAGES[name]
    ours = our_parts(salient_points.label_polygons(labels, connectivity=connectivity))
    theirs, valid = rasterio_parts(labels, connectivity)
    if connectivity == 4 or theirs == valid:
        assert ours == theirs
    else:
        assert not set(valid) - set(ours)


def pieces_of(labels, connectivity):
    """Each label's pieces as masks, labels ascending, pieces by their first pixel in row order."""
    pieces = []
    for label in numpy.unique(labels[labels != 0]):
        count, numbered = cv2.connectedComponents((labels == label).astype(numpy.uint8),
                                                  connectivity=connectivity)
        masks = [numbered == k for k in range(1, count)]
        masks.sort(key=lambda mask: int(numpy.argmax(mask)))  # by the first pixel in row order
        pieces.extend((int(label), mask) for mask in masks)
    return pieces


def assert_ring_rules(ring, exterior):
    """Corner vertices only, each once, no two consecutive collinear, turning as GeoJSON asks."""
    assert ring.dtype == numpy.int32 and ring.ndim == 2 and ring.shape[1] == 2
    points = [tuple(p) for p in ring.tolist()]
    assert len(points) >= 4 and len(set(points)) == len(points), points
    for k in range(len(points)):
        a, b, c = points[k - 1], points[k], points[(k + 1) % len(points)]
        assert (a[0] == b[0]) != (a[1] == b[1]), (a, b)  # one step along x or along y
        assert (b[0] - a[0]) * (c[1] - b[1]) != (b[1] - a[1]) * (c[0] - b[0]), (a, b, c)
    assert (signed_area(points) > 0) == exterior, points


@pytest.mark.parametrize("connectivity", [4, 8])
@pytest.mark.parametrize("name", IMAGES)
def test_every_polygon_is_its_pieces_pixels_valid_and_in_order(name, connectivity):
    labels = IMAGES[name]
    polygons = salient_points.label_polygons(labels, connectivity=connectivity)
    pieces = pieces_of(labels, connectivity)
    assert [(p.label, p.piece) for p in polygons] == [
        (label, sum(1 for other, _ in pieces[:k] if other == label))
        for k, (label, _) in enumerate(pieces)]
    for polygon, (_, mask) in zip(polygons, pieces):
        for exterior, holes in polygon.parts:
            assert_ring_rules(exterior, True)
            for hole in holes:
                assert_ring_rules(hole, False)
        shape = shapely.geometry.shape(polygon)
        assert shape.is_valid, (polygon, shape.wkt)
        assert shape.geom_type == ("MultiPolygon" if len(polygon.parts) > 1 else "Polygon")
        assert polygon.area == shape.area == mask.sum()
        painted = rasterio.features.rasterize([(shape, 1)], out_shape=labels.shape)
        numpy.testing.assert_array_equal(painted, mask, err_msg=repr(polygon))
    assert sum(p.area for p in polygons) == (labels != 0).sum()


def polygon_rings(polygon):
    """Each part as (exterior, holes), canonical, the holes and the parts sorted."""
    return sorted((canonical(exterior.tolist()), tuple(sorted(canonical(h.tolist()) for h in holes)))
                  for exterior, holes in polygon.parts)


def square(x, y, w=1, h=1):
    return canonical([(x, y), (x + w, y), (x + w, y + h), (x, y + h)])


DRAWN_CASES = [
    ("one-pixel piece", 8, [(1, 0, [(square(1, 1), ())])]),
    ("one pixel alone", 4, [(5, 0, [(square(0, 0), ())])]),
    ("one-pixel hole", 8, [(1, 0, [(square(0, 0, 3, 3), (square(1, 1),))])]),
    ("pieces meeting at a corner", 8,
     [(1, 0, sorted([(square(0, 0, 2, 2), ()), (square(2, 2, 2, 2), ())]))]),
    ("pieces meeting at a corner", 4,
     [(1, 0, [(square(0, 0, 2, 2), ())]), (1, 1, [(square(2, 2, 2, 2), ())])]),
    ("hole touching the exterior at a corner", 4,
     [(1, 0, [(canonical([(1, 1), (4, 1), (4, 3), (3, 3), (3, 4), (1, 4)]), (square(2, 2),))])]),
    ("two holes touching at a corner", 8,
     [(1, 0, [(square(0, 0, 5, 4), tuple(sorted([square(1, 1), square(2, 2)])))])]),
    ("hole whose pixels meet only at a corner", 4,
     [(1, 0, [(square(0, 0, 4, 4), tuple(sorted([square(1, 1), square(2, 2)])))])]),
    ("hole holding another piece of its label", 8,
     [(1, 0, [(square(0, 0, 7, 7), (square(1, 1, 5, 5),))]),
      (1, 1, [(square(2, 2, 3, 3), (square(3, 3),))])]),
]


@pytest.mark.parametrize("name, connectivity, expected", DRAWN_CASES,
                         ids=[f"{row[0]} at {row[1]}" for row in DRAWN_CASES])
def test_drawn_cases_give_the_rings_drawn(name, connectivity, expected):
    polygons = salient_points.label_polygons(drawn(TRICKY[name]), connectivity=connectivity)
    assert [(p.label, p.piece, polygon_rings(p)) for p in polygons] == expected


def test_the_checkerboard_is_one_multipolygon_a_label_at_8_and_a_piece_a_pixel_at_4():
    labels = drawn(TRICKY["checkerboard"])
    at8 = salient_points.label_polygons(labels)
    assert [(p.label, p.piece, len(p.parts), p.area) for p in at8] == [(1, 0, 21, 21),
                                                                      (2, 0, 21, 21)]
    at4 = salient_points.label_polygons(labels, connectivity=4)
    assert len(at4) == 42 and all(len(p.parts) == 1 and p.area == 1 for p in at4)


def ccomp_reference(labels):
    """For each piece, by its label and the first point of its outer contour: that contour and
    the holes cv2.findContours RETR_CCOMP traces within it on its label's own mask."""
    found = {}
    for label in numpy.unique(labels[labels != 0]):
        mask = (labels == label).astype(numpy.uint8)
        contours, hierarchy = cv2.findContours(mask, cv2.RETR_CCOMP, cv2.CHAIN_APPROX_NONE)
        for k, contour in enumerate(contours):
            if hierarchy[0][k][3] < 0:
                outer = contour.reshape(-1, 2).tolist()
                holes = sorted(contours[c].reshape(-1, 2).tolist() for c in range(len(contours))
                               if hierarchy[0][c][3] == k)
                found[(int(label), tuple(outer[0]))] = (outer, holes)
    return found


@pytest.mark.parametrize("name", IMAGES)
def test_centres_are_the_region_contours_and_ccomps_holes(name):
    labels = IMAGES[name]
    polygons = salient_points.label_polygons(labels, geometry="centres")
    reference = ccomp_reference(labels)
    got = {}
    for p in polygons:
        assert len(p.parts) == 1, p
        exterior, holes = p.parts[0]
        got[(p.label, tuple(exterior[0].tolist()))] = (exterior.tolist(),
                                                       sorted(h.tolist() for h in holes))
    assert len(got) == len(polygons) and got == reference
    # Every region of regions_from_labels is an exterior, point for point.
    exteriors = {(p.label, p.parts[0][0].tobytes()) for p in polygons}
    for label, contour in salient_points.regions_from_labels(labels):
        assert (label, contour.tobytes()) in exteriors
    corners = salient_points.label_polygons(labels)
    assert [(p.label, p.piece) for p in polygons] == [(p.label, p.piece) for p in corners]


def test_min_area_leaves_out_small_pieces():
    labels = cv2_labels()
    every = salient_points.label_polygons(labels)
    for least in (0, 1, 200, 500, 10**30):
        kept = salient_points.label_polygons(labels, min_area=least)
        assert [(p.label, p.piece, p.area) for p in kept] == [
            (p.label, p.piece, p.area) for p in every if p.area >= least]
    assert 0 < len(salient_points.label_polygons(labels, min_area=500)) < len(every)


def test_the_sequence_the_features_and_geopandas():
    import geopandas  # noqa: PLC0415 (Debian's python3-geopandas)
    polygons = salient_points.label_polygons(drawn(TRICKY["pieces meeting at a corner"] + "\n"
                                                   "....\n2...\n"))
    assert len(polygons) == 2 and repr(polygons) == "<LabelPolygonList of 2 polygons>"
    assert repr(polygons[-2]) == "<LabelPolygon label 1 piece 0, 2 parts>"
    assert [p.label for p in polygons[::-1]] == [2, 1] and [p.label for p in polygons] == [1, 2]
    with pytest.raises(IndexError):
        polygons[2]
    collection = polygons.__geo_interface__
    assert collection["type"] == "FeatureCollection"
    assert [f["properties"] for f in collection["features"]] == [{"label": 1, "piece": 0},
                                                                {"label": 2, "piece": 0}]
    geometry = polygons[0].__geo_interface__
    assert geometry["type"] == "MultiPolygon" and len(geometry["coordinates"]) == 2
    for part in geometry["coordinates"]:
        for ring in part:
            assert ring.tolist()[0] == ring.tolist()[-1]  # closed, as GeoJSON writes a ring
    frame = geopandas.GeoDataFrame.from_features(polygons)
    assert frame["label"].tolist() == [1, 2] and frame.geometry.area.tolist() == [8, 1]
    # An entry's arrays outlive the sequence.
    exterior = salient_points.label_polygons(drawn(TRICKY["one-pixel hole"]))[0].parts[0][0]
    assert sorted(exterior.tolist()) == [[0, 0], [0, 3], [3, 0], [3, 3]]
    with pytest.raises(TypeError, match="holds no polygons"):
        type(polygons).__len__(type(polygons).__new__(type(polygons)))


def test_threads_side_by_side_give_what_one_gives():
    images = list(IMAGES.values())

    def run(labels):
        return [(p.label, p.piece, [(e.tolist(), [h.tolist() for h in hs]) for e, hs in p.parts])
                for p in salient_points.label_polygons(labels)]

    alone = [run(image) for image in images]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(run, images * 4))
    assert together == alone * 4


def test_integer_types_views_and_no_labels():
    labels = cv2_labels()
    expected = our_parts(salient_points.label_polygons(labels))
    for converted in (labels.astype(numpy.uint8), labels.astype(">u2"), labels.astype(numpy.int64),
                      labels.astype(numpy.uint64), labels.T.copy().T, labels.tolist()):
        assert our_parts(salient_points.label_polygons(converted)) == expected
    assert len(salient_points.label_polygons(numpy.zeros((5, 7), numpy.uint8))) == 0
    assert len(salient_points.label_polygons(numpy.zeros((0, 7), numpy.uint16))) == 0


BAD_CALLS = [
    ("float labels", dict(labels=numpy.ones((4, 4), numpy.float32)), TypeError,
     "labels are integers, not float32"),
    ("colour", dict(labels=numpy.ones((4, 4, 3), numpy.uint8)), ValueError,
     "labels have the shape (rows, columns), not (4, 4, 3)"),
    ("negative label", dict(labels=numpy.array([[0, -3]], numpy.int16)), ValueError,
     "labels: pixel (1, 0) holds -3, and a label is 0 (the background) or from 1 to 2147483647"),
    ("int64 above 2^31", dict(labels=numpy.array([[2**31]], numpy.int64)), ValueError,
     "labels: pixel (0, 0) holds 2147483648, and a label is 0 (the background) or from 1 to "
     "2147483647"),
    ("connectivity 6", dict(connectivity=6), ValueError, "connectivity is 4 or 8, not 6"),
    ("connectivity text", dict(connectivity="8"), TypeError,
     "connectivity is an integer, not str"),
    ("centres at connectivity 4", dict(geometry="centres", connectivity=4), ValueError,
     'connectivity=4 is for geometry="corners": the "centres" geometry traces 8-connected '
     'pieces'),
    ("geometry misspelt", dict(geometry="centers"), ValueError,
     "geometry is \"corners\" or \"centres\", not 'centers'"),
    ("geometry not text", dict(geometry=None), TypeError,
     "geometry is \"corners\" or \"centres\", not NoneType"),
    ("min_area negative", dict(min_area=-1), ValueError,
     "min_area is -1, where a pixel count of 0 or more is expected"),
    ("min_area float", dict(min_area=2.5), TypeError, "min_area is an integer, not float"),
]


@pytest.mark.parametrize("name, arguments, exception, message", BAD_CALLS,
                         ids=[row[0] for row in BAD_CALLS])
def test_bad_arguments_are_refused_with_a_clear_message(name, arguments, exception, message):
    call = {"labels": numpy.ones((3, 3), numpy.uint8), **arguments}
    with pytest.raises(exception) as raised:
        salient_points.label_polygons(call.pop("labels"), **call)
    assert str(raised.value) == message


def regions_from_labels_exe():
    exe = os.environ.get("REGIONS_FROM_LABELS_EXE")
    assert exe and os.access(exe, os.X_OK), "REGIONS_FROM_LABELS_EXE names the built program"
    return exe


@pytest.mark.parametrize("options, arguments", [
    ([], {}), (["--connectivity", "4"], {"connectivity": 4}),
    (["--geometry", "centres"], {"geometry": "centres"}), (["--min-area", "50"], {"min_area": 50})])
def test_the_programs_geojson_holds_the_modules_numbers(tmp_path, options, arguments):
    labels = cv2_labels().astype(numpy.uint16)
    cv2.imwrite(str(tmp_path / "labels.png"), labels)
    result = subprocess.run([regions_from_labels_exe(), str(tmp_path / "labels.png"),
                             str(tmp_path / "out.geojson"), *options],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout
    written = json.loads((tmp_path / "out.geojson").read_text())
    polygons = salient_points.label_polygons(labels, **arguments)
    assert written["type"] == "FeatureCollection"
    assert len(written["features"]) == len(polygons)
    for feature, polygon in zip(written["features"], polygons):
        assert feature["properties"] == {"label": polygon.label, "piece": polygon.piece}
        geometry = polygon.__geo_interface__
        coordinates = geometry["coordinates"]
        as_lists = ([[ring.tolist() for ring in coordinates]] if geometry["type"] == "Polygon"
                    else [[ring.tolist() for ring in part] for part in coordinates])
        assert feature["geometry"]["type"] == geometry["type"]
        written_parts = feature["geometry"]["coordinates"]
        assert (written_parts if geometry["type"] == "MultiPolygon"
                else [written_parts]) == as_lists


SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


def test_readme_polygons_run_as_written(tmp_path, doc_block):
    """The documented commands on the checkout's samples/cells.png: the program's GeoJSON, read
    back by GDAL's ogrinfo, and the Python lines with shapely and GeoPandas; each block's own
    checks hold."""
    (tmp_path / "samples").mkdir()
    source = SOURCE_DIR / "samples" / "cells.png"
    (tmp_path / "samples" / "cells.png").write_bytes(source.read_bytes())
    folder = tmp_path / "bin"
    folder.mkdir()
    (folder / "regions-from-labels").symlink_to(regions_from_labels_exe())
    environment = {**os.environ, "PATH": f"{folder}:{os.environ['PATH']}"}
    commands = doc_block(SOURCE_DIR / "docs" / "programs.md", "label-polygons-geojson", "sh")
    shell = subprocess.run(["bash", "-ec", commands],
                           cwd=tmp_path, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           env=environment, timeout=120)
    assert shell.returncode == 0, shell.stdout + shell.stderr
    assert "Feature Count: 6" in shell.stdout, shell.stdout
    script = tmp_path / "polygons.py"
    script.write_text(doc_block(SOURCE_DIR / "docs" / "python.md", "label-polygons", "python"))
    python = subprocess.run([sys.executable, str(script)], cwd=tmp_path, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=120)
    assert python.returncode == 0, python.stdout + python.stderr
