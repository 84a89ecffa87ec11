"""Per-call time of salient_points.approximate against cv2.approxPolyDP in the same run: 2,000
traced contours of 20 to 2,000 points (and the ones of about 40 points among them), and one contour
of 1,000,000 points; then small traced contours of exactly 8, 20 and 50 points, through approximate,
kept_indices and first_match_indices; then the 2,000 contours as one list, and 2,000 small ones of 8
to 50 points as another, salient_points.approximate_many on 1 thread and on every core this process
may run on against a Python loop of cv2.approxPolyDP. Every result is checked against cv2's first.
Run with Debian's interpreter and the module on PYTHONPATH:

    PYTHONPATH=BUILD_DIR/src/python /usr/bin/python3 bench/python/approximation_bench.py [--rounds N]
"""

import argparse
import os
import statistics
import time

import cv2
import numpy

import salient_points


def traced_contours(count, seed=3, fewest=20, most=2000):
    """Closed contours of `fewest` to `most` points, traced with cv2.findContours from filled
    blobs of many sizes."""
    rng = numpy.random.default_rng(seed)
    contours = []
    while len(contours) < count:
        wanted = int(rng.integers(fewest, most + 1))
        radius = max(4.0, wanted / (2 * numpy.pi * 1.1))
        size = int(2 * radius * 1.5) + 8
        image = numpy.zeros((size, size), numpy.uint8)
        angles = numpy.linspace(0, 2 * numpy.pi, 64, endpoint=False)
        wobble = 1 + 0.15 * numpy.sin(3 * angles + rng.uniform(0, 6)) \
            + 0.1 * numpy.sin(5 * angles + rng.uniform(0, 6))
        polygon = numpy.stack([size / 2 + radius * wobble * numpy.cos(angles),
                               size / 2 + radius * wobble * numpy.sin(angles)], axis=1)
        cv2.fillPoly(image, [polygon.round().astype(numpy.int32)], 255)
        found, _ = cv2.findContours(image, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_NONE)
        contour = max(found, key=len)
        if fewest <= len(contour) <= most:
            contours.append(contour)
    return contours


def small_traced_contours(count, points=None, seed=11, fewest=8, most=50):
    """Closed contours traced from filled ellipses of a few pixels, as segmentation leaves many:
    `count` of exactly `points` points, or of `fewest` to `most` when `points` is None."""
    rng = numpy.random.default_rng(seed)
    fewest, most = (points, points) if points else (fewest, most)
    contours = []
    while len(contours) < count:
        axes = rng.uniform(0.5, max(2.0, most / 5.5), 2)
        size = int(2 * axes.max()) + 8
        image = numpy.zeros((size, size), numpy.uint8)
        cv2.ellipse(image, (size // 2, size // 2), tuple(int(round(a)) for a in axes),
                    float(rng.uniform(0, 180)), 0, 360, 255, -1)
        found, _ = cv2.findContours(image, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_NONE)
        contour = max(found, key=len)
        if fewest <= len(contour) <= most:
            contours.append(contour)
    return contours


def large_contour(points=1_000_000):
    angles = numpy.linspace(0, 2 * numpy.pi, points, endpoint=False)
    radius = 20000 * (1 + 0.1 * numpy.sin(7 * angles) + 0.05 * numpy.sin(31 * angles))
    contour = numpy.stack([30000 + radius * numpy.cos(angles), 30000 + radius * numpy.sin(angles)],
                          axis=1)
    return contour.round().astype(numpy.int32).reshape(-1, 1, 2)


def per_call(function, contours, rounds):
    """The median over rounds of the mean time per call, in microseconds."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        for contour in contours:
            function(contour)
        times.append((time.perf_counter() - start) / len(contours) * 1e6)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--precision", type=float, default=2.5)
    args = parser.parse_args()
    cv2.setNumThreads(0)
    precision = args.precision

    ours = lambda c: salient_points.approximate(c, precision, closed=True)
    theirs = lambda c: cv2.approxPolyDP(c, precision, True)

    many = traced_contours(2000)
    small = traced_contours(2000, seed=5, fewest=30, most=50)
    large = [large_contour()]
    for contour in many + small + large:
        assert numpy.array_equal(ours(contour), theirs(contour).reshape(-1, 2))

    print(f"precision {precision}, closed, median of {args.rounds} rounds, microseconds per call")
    print(f"{'contours':<34} {'cv2.approxPolyDP':>16} {'salient_points':>15} {'ours / cv2':>10}")
    for name, contours, rounds in [
            (f"{len(many)} of 20 to 2,000 points", many, args.rounds),
            (f"{len(small)} of 30 to 50 points", small, args.rounds),
            ("one of 1,000,000 points", large, args.rounds)]:
        # Interleaved, so drift on a shared machine touches both alike.
        cv_times, our_times = [], []
        for _ in range(rounds):
            cv_times.append(per_call(theirs, contours, 1))
            our_times.append(per_call(ours, contours, 1))
        cv_time, our_time = statistics.median(cv_times), statistics.median(our_times)
        print(f"{name:<34} {cv_time:>16.2f} {our_time:>15.2f} {our_time / cv_time:>10.2f}")

    small_calls(precision, args.rounds)
    batch(many, "20 to 2,000 points", precision, args.rounds)
    batch(small_traced_contours(2000), "8 to 50 points", precision, args.rounds)


def small_calls(precision, rounds):
    """The three one-contour calls on small contours, where the cost of a call is mostly its
    arguments and its result: microseconds per call, the median over rounds, interleaved."""
    calls = {
        "cv2.approxPolyDP": lambda c: cv2.approxPolyDP(c, precision, True),
        "approximate": lambda c: salient_points.approximate(c, precision, closed=True),
        "kept_indices": lambda c: salient_points.kept_indices(c, precision, closed=True),
        "first_match_indices": lambda c: salient_points.first_match_indices(c, precision,
                                                                            closed=True),
    }
    print()
    print("small traced contours, microseconds per call (and / cv2.approxPolyDP)")
    print(f"{'points':<8}" + "".join(f"{name:>22}" for name in calls))
    for points in (8, 20, 50):
        contours = small_traced_contours(2000, points=points)
        for contour in contours:
            flat = contour.reshape(-1, 2)
            vertices = calls["approximate"](contour)
            assert numpy.array_equal(vertices, calls["cv2.approxPolyDP"](contour).reshape(-1, 2))
            assert numpy.array_equal(flat[calls["kept_indices"](contour)], vertices)
            assert numpy.array_equal(flat[calls["first_match_indices"](contour)], vertices)
        times = {name: [] for name in calls}
        for _ in range(rounds):
            for name, call in calls.items():
                times[name].append(per_call(call, contours, 1))
        medians = {name: statistics.median(measured) for name, measured in times.items()}
        cv_time = medians["cv2.approxPolyDP"]
        print(f"{points:<8}" + "".join(f"{t:>14.3f} ({t / cv_time:4.2f})"
                                       for t in medians.values()))


def batch(contours, what, precision, rounds):
    """The list at once: microseconds per contour, the median over rounds, interleaved."""
    cores = len(os.sched_getaffinity(0))
    for threads in (1, None):
        got = salient_points.approximate_many(contours, precision, closed=True, threads=threads)
        for contour, vertices in zip(contours, got):
            assert numpy.array_equal(vertices, cv2.approxPolyDP(contour, precision, True)
                                     .reshape(-1, 2))
    runs = {
        "a loop of cv2.approxPolyDP": lambda: [cv2.approxPolyDP(c, precision, True)
                                               for c in contours],
        "a loop of approximate": lambda: [salient_points.approximate(c, precision, closed=True)
                                          for c in contours],
        "approximate_many, 1 thread": lambda: salient_points.approximate_many(
            contours, precision, closed=True, threads=1),
        f"approximate_many, {cores} threads": lambda: salient_points.approximate_many(
            contours, precision, closed=True),
    }
    times = {name: [] for name in runs}
    for _ in range(rounds):
        for name, run in runs.items():
            start = time.perf_counter()
            run()
            times[name].append((time.perf_counter() - start) / len(contours) * 1e6)
    cv_time = statistics.median(times["a loop of cv2.approxPolyDP"])
    print()
    print(f"{len(contours)} contours of {what} as one list, microseconds per contour")
    print(f"{'run':<34} {'per contour':>16} {'cv2 / run':>15}")
    for name, measured in times.items():
        median = statistics.median(measured)
        print(f"{name:<34} {median:>16.2f} {cv_time / median:>15.2f}")


if __name__ == "__main__":
    main()
