"""Label images to outlines, side by side in one run on one core: salient_points.regions_from_labels
against rasterio.features.shapes (Debian's python3-rasterio, GDAL's polygonize) on 4000 x 3000
label images of the kinds a segmentation gives and of the worst kinds for a tracer, each as the
best of a few rounds; then regions-from-labels on the same images as 16- or 32-bit files, its peak
resident memory against the decoded image and the region file it writes. With --polygons, the
polygons instead: salient_points.label_polygons, every polygon's parts read, against
rasterio.features.shapes, each call's peak memory above the loaded image measured in a process of
its own; and with --program, regions-from-labels ... OUT.geojson against gdal_polygonize.py -8
(Debian's python3-gdal) writing GeoJSON from the same 32-bit TIFF, masked by its own labels so
that both write the same polygons, time and peak resident memory. Run with Debian's interpreter and
the module on PYTHONPATH:

    PYTHONPATH=BUILD_DIR/src/python taskset -c 3 /usr/bin/python3 bench/python/labels_bench.py \
        [--rounds N] [--program BUILD_DIR/src/programs/regions-from-labels] [--no-peer] \
        [--only TEXT] [--polygons]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy

import salient_points

ROWS, COLS = 3000, 4000


def stripes(width):
    """Diagonal stripes `width` pixels wide, labelled 1, 2, ... across the image."""
    rows, cols = numpy.indices((ROWS, COLS))
    return ((rows + cols) // width + 1).astype(numpy.int32)


def discs(count=5000, seed=1):
    """`count` compact discs of radius 4 to 20 on a background of 0, later ones over earlier."""
    rng = numpy.random.default_rng(seed)
    labels = numpy.zeros((ROWS, COLS), numpy.int32)
    for label in range(1, count + 1):
        r = int(rng.integers(4, 21))
        y, x = int(rng.integers(r, ROWS - r)), int(rng.integers(r, COLS - r))
        box = labels[y - r:y + r + 1, x - r:x + r + 1]
        dy, dx = numpy.ogrid[-r:r + 1, -r:r + 1]
        box[dy * dy + dx * dx <= r * r] = label
    return labels


def cells(count=3000, seed=2):
    """A tiling of touching cells, each pixel labelled by its nearest of `count` random seeds, as a
    watershed of touching nuclei gives."""
    rng = numpy.random.default_rng(seed)
    seeds = numpy.stack([rng.uniform(0, ROWS, count), rng.uniform(0, COLS, count)], axis=1)
    from scipy.spatial import cKDTree  # noqa: PLC0415 (Debian's python3-scipy, for this image)
    rows, cols = numpy.indices((ROWS, COLS))
    _, nearest = cKDTree(seeds).query(numpy.stack([rows.ravel(), cols.ravel()], axis=1))
    return (nearest + 1).reshape(ROWS, COLS).astype(numpy.int32)


def rings(width=2):
    """Concentric rings `width` pixels wide about the centre, labelled 1, 2, ... outwards."""
    rows, cols = numpy.indices((ROWS, COLS))
    radius = numpy.hypot(rows - ROWS / 2, cols - COLS / 2)
    labels = (radius // width).astype(numpy.int32) + 1
    labels[radius >= min(ROWS, COLS) / 2] = 0
    return labels


def corner_pairs(count=4000):
    """`count` labels of two pixels each at opposite corners of the image, so that every label's
    box spans it; the rest background."""
    labels = numpy.zeros((ROWS, COLS), numpy.int32)
    k = numpy.arange(count)
    labels[k % ROWS, k // ROWS] = k + 1
    labels[ROWS - 1 - k % ROWS, COLS - 1 - k // ROWS] = k + 1
    return labels


def checkerboard():
    """Two labels in a checkerboard of one-pixel squares: each label one 8-connected piece whose
    pixels touch only at corners, a border through every pixel."""
    rows, cols = numpy.indices((ROWS, COLS))
    return ((rows + cols) % 2 + 1).astype(numpy.int32)


def every_pixel():
    """A distinct label per pixel."""
    return numpy.arange(1, ROWS * COLS + 1, dtype=numpy.int32).reshape(ROWS, COLS)


IMAGES = [
    ("1,750 stripes 4 px", lambda: stripes(4)),
    ("389 stripes 18 px", lambda: stripes(18)),
    ("5,000 discs", discs),
    ("3,000 touching cells", cells),
    ("750 rings 2 px", rings),
    ("stripes 1 px", lambda: stripes(1)),
    ("4,000 corner pairs", corner_pairs),
    ("checkerboard", checkerboard),
    ("a label per pixel", every_pixel),
]


def best_of(rounds, call):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def peer_shapes(labels):
    import rasterio.features  # noqa: PLC0415
    return list(rasterio.features.shapes(labels, mask=labels != 0, connectivity=8))


def program_peak(program, labels, folder):
    """regions-from-labels on `labels` written as a 16-bit PNG (or a 32-bit TIFF when the labels
    need it): its peak resident kilobytes, the decoded image's bytes and the region file's."""
    import cv2  # noqa: PLC0415 (the reference writer)
    wide = int(labels.max()) > 65535
    path = os.path.join(folder, "labels.tif" if wide else "labels.png")
    cv2.imwrite(path, labels if wide else labels.astype(numpy.uint16))
    out = os.path.join(folder, "out.region")
    run = subprocess.run(["/usr/bin/time", "-f", "%M", program, path, out],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    decoded = labels.size * (4 if wide else 2)
    return int(run.stderr.strip().splitlines()[-1]), decoded, os.path.getsize(out)


# The images the polygons are measured on: the kinds a segmentation gives and the stripes.
POLYGON_IMAGES = ["1,750 stripes 4 px", "5,000 discs", "3,000 touching cells", "750 rings 2 px"]


def all_polygons(labels):
    """label_polygons with every polygon's parts made, as a caller that reads them all has them."""
    polygons = salient_points.label_polygons(labels)
    return polygons, [polygon.parts for polygon in polygons]


# A child's measurement of one call: the image loaded from a .npy file (so that nothing the image's
# making took counts), the peak resident memory reset just before the call (Linux's clear_refs)
# and read after it, less the resident memory before, the result held.
PEAK_SCRIPT = """
import sys, numpy
import rasterio.features
import salient_points
def status(field):
    with open("/proc/self/status") as lines:
        return next(int(line.split()[1]) for line in lines if line.startswith(field + ":"))
labels = numpy.load(sys.argv[2])
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = status("VmRSS")
if sys.argv[1] == "module":
    polygons = salient_points.label_polygons(labels)
    held = [polygon.parts for polygon in polygons]
else:
    held = list(rasterio.features.shapes(labels, mask=labels != 0, connectivity=8))
print(status("VmHWM") - before)
"""


def call_peak(which, path):
    """The MiB a call of `which` ("module" or "rasterio") adds to its process's peak."""
    run = subprocess.run([sys.executable, "-c", PEAK_SCRIPT, which, path],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    return int(run.stdout.strip()) / 1024


def timed_run(command):
    """Seconds and peak resident MiB of one run of `command`, as /usr/bin/time reads them."""
    run = subprocess.run(["/usr/bin/time", "-f", "%e %M", *command], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, check=True)
    seconds, kilobytes = run.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(kilobytes) / 1024


def best_run(rounds, command):
    runs = [timed_run(command) for _ in range(rounds)]
    return min(seconds for seconds, _ in runs), max(peak for _, peak in runs)


def polygons_main(options):
    import cv2  # noqa: PLC0415 (the reference writer)
    print(f"{'image':24} {'polygons':>9} {'call s':>7} {'module s':>9} {'rasterio s':>11} "
          f"{'ratio':>6} {'module MiB':>11} {'rasterio MiB':>13} {'ratio':>6}")
    programs = []
    with tempfile.TemporaryDirectory() as folder:
        for name, make in IMAGES:
            if name not in POLYGON_IMAGES or (options.only and options.only not in name):
                continue
            labels = make()
            polygons, _ = all_polygons(labels)
            call = best_of(options.rounds, lambda: salient_points.label_polygons(labels))
            ours = best_of(options.rounds, lambda: all_polygons(labels))
            npy = os.path.join(folder, "labels.npy")
            numpy.save(npy, labels)
            our_peak = call_peak("module", npy)
            peer = ["-"] * 4
            if not options.no_peer:
                theirs = best_of(1 if "stripes" in name else options.rounds,
                                 lambda: peer_shapes(labels))
                their_peak = call_peak("rasterio", npy)
                peer = [f"{theirs:.3f}", f"{theirs / ours:.1f}", f"{their_peak:.1f}",
                        f"{their_peak / our_peak:.1f}"]
            print(f"{name:24} {len(polygons):>9} {call:>7.3f} {ours:>9.3f} {peer[0]:>11} {peer[1]:>6} "
                  f"{our_peak:>11.1f} {peer[2]:>13} {peer[3]:>6}", flush=True)
            if options.program:
                tif = os.path.join(folder, "labels.tif")
                cv2.imwrite(tif, labels)
                out = os.path.join(folder, "out.geojson")
                ours_run = best_run(options.rounds, [options.program, tif, out])
                theirs_run = ("-", "-")
                if not options.no_peer:
                    gdal_out = os.path.join(folder, "gdal.geojson")

                    def polygonize():
                        if os.path.exists(gdal_out):
                            os.remove(gdal_out)
                        return timed_run(["gdal_polygonize.py", "-q", "-8", tif, "-mask", tif,
                                          "-f", "GeoJSON", gdal_out])

                    runs = [polygonize() for _ in range(1 if "stripes" in name else
                                                        options.rounds)]
                    theirs_run = (min(r[0] for r in runs), max(r[1] for r in runs))
                programs.append((name, ours_run, theirs_run, os.path.getsize(out)))
    if programs:
        print(f"\n{'image':24} {'GeoJSON MB':>11} {'program s':>10} {'gdal s':>9} {'ratio':>6} "
              f"{'program MiB':>12} {'gdal MiB':>9}")
        for name, (our_s, our_mib), (their_s, their_mib), size in programs:
            ratio = f"{their_s / our_s:.1f}" if their_s != "-" else "-"
            their_s = f"{their_s:.2f}" if their_s != "-" else "-"
            their_mib = f"{their_mib:.1f}" if their_mib != "-" else "-"
            print(f"{name:24} {size / 1e6:>11.1f} {our_s:>10.2f} {their_s:>9} {ratio:>6} "
                  f"{our_mib:>12.1f} {their_mib:>9}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--program", help="regions-from-labels, for its peak memory")
    parser.add_argument("--no-peer", action="store_true", help="leave rasterio out")
    parser.add_argument("--only", help="the images whose name holds this text")
    parser.add_argument("--polygons", action="store_true",
                        help="label_polygons and the program's GeoJSON against rasterio and GDAL")
    options = parser.parse_args()
    if options.polygons:
        polygons_main(options)
        return
    print(f"{'image':24} {'regions':>9} {'module s':>9} {'ns/pixel':>9} {'rasterio s':>11} "
          f"{'ratio':>6} {'peak MiB':>9} {'bound MiB':>10}")
    disc_rate = None
    with tempfile.TemporaryDirectory() as folder:
        for name, make in IMAGES:
            if options.only and options.only not in name:
                continue
            labels = make()
            regions = salient_points.regions_from_labels(labels)
            ours = best_of(options.rounds, lambda: salient_points.regions_from_labels(labels))
            rate = ours / labels.size * 1e9
            if name == "5,000 discs":
                disc_rate = rate
            peer_text, ratio_text = "-", "-"
            # The peer builds a Python polygon per piece: past a million pieces it takes minutes
            # and gigabytes, so those images are the module's alone.
            if not options.no_peer and len(regions) < 1_000_000:
                theirs = best_of(1 if labels.max() > 100_000 else options.rounds,
                                 lambda: peer_shapes(labels))
                peer_text, ratio_text = f"{theirs:.3f}", f"{theirs / ours:.1f}"
            peak_text, bound_text = "-", "-"
            if options.program:
                peak, decoded, written = program_peak(options.program, labels, folder)
                peak_text = f"{peak / 1024:.1f}"
                bound_text = f"{(2 * decoded + 2 * written) / 2**20:.1f}"
            print(f"{name:24} {len(regions):>9} {ours:>9.3f} {rate:>9.2f} {peer_text:>11} "
                  f"{ratio_text:>6} {peak_text:>9} {bound_text:>10}", flush=True)
    if disc_rate:
        print(f"time per pixel is given beside the discs' {disc_rate:.2f} ns")


if __name__ == "__main__":
    main()
