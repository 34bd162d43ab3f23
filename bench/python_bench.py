#!/usr/bin/env python3
"""The Python module against the C++ API it binds, in one run on the generated 20 000-component
design (the text the C++ benchmarks use):

- outlines of every component into NumPy arrays (Design.outlines) against Design::outlines;
- dx.evaluate of a short expression against dataindexbx::evaluate (the difference per call);
- Design.read against Design::read;
- dx.read_result of a result file of 10^6 rows of an abscissa and four curves against
  numpy.loadtxt of the same file (the ratio Python's reader has to beat: 0.5).

Rounds alternate between the two sides (three in a row each, after an untimed read, so that both
work in a warm process) and each side keeps its fastest round, so that a loaded machine slows
both alike. Prints the figures and the ratios against their targets; exits 1
when a target is missed with --check.

  python_bench.py --build BUILD_DIR [--rounds N] [--check]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

EXPRESSION = "sin(30)*2+0.5"
EVALUATIONS = 100000
TARGETS = {"outlines": 1.3, "read": 1.1, "evaluate_us": 2.0, "result": 0.5}
RESULT_ROWS = 1000000


def write_result_file(path):
    """10^6 rows of an abscissa and four curves after a header line; its descriptor."""
    import numpy
    x = numpy.arange(RESULT_ROWS) * 1e-3
    numpy.savetxt(path, numpy.column_stack([x, 0.5 * x, 1 / (1 + x), x * x, -x]), fmt="%.6e",
                  header="frequency a b c d")
    return ("ft=1903 ext=.dat fname=%s cols=[X,Y+] xnames=['frequency'] wnames=['a','b','c','d'] "
            "header=[skip] num_cols=4 num_rows=%d" % (path, RESULT_ROWS))


def result_times(dx, path, descriptor, rounds):
    """The fastest of `rounds` reads by dx.read_result and by numpy.loadtxt, alternating."""
    import numpy
    ours = loadtxt = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        table = dx.read_result(descriptor)
        ours = min(ours, time.perf_counter() - start)
        del table
        start = time.perf_counter()
        data = numpy.loadtxt(path, skiprows=1)
        loadtxt = min(loadtxt, time.perf_counter() - start)
        del data
    return ours, loadtxt


def cpp_times(program, path, rounds):
    done = subprocess.run([program, path, str(rounds), EXPRESSION], capture_output=True,
                          text=True, check=True)
    return json.loads(done.stdout)


def python_times(dx, path, rounds):
    design = dx.Design.read(path)  # untimed, as the C++ side
    best = {"read": float("inf"), "outlines": float("inf"), "evaluate": float("inf")}
    points = 0
    outlines = None
    evaluate = dx.evaluate
    for _ in range(rounds):
        start = time.perf_counter()
        design = dx.Design.read(path)
        best["read"] = min(best["read"], time.perf_counter() - start)

        outlines = None  # the last round's arrays go before the clock starts, as in C++
        start = time.perf_counter()
        outlines = design.outlines()
        best["outlines"] = min(best["outlines"], time.perf_counter() - start)
        points = sum(len(a) for a in outlines.values())

        start = time.perf_counter()
        for _ in range(EVALUATIONS):
            evaluate(EXPRESSION)
        best["evaluate"] = min(best["evaluate"], (time.perf_counter() - start) / EVALUATIONS)
    best["points"] = points
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the CMake build directory")
    parser.add_argument("--rounds", type=int, default=5, help="alternations (default 5)")
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    args = parser.parse_args()

    program = os.path.join(args.build, "python", "dibx_api_times")
    package = os.path.join(args.build, "python", "package")
    if not os.path.exists(program) or not os.path.isdir(os.path.join(package, "dataindexbx")):
        sys.exit("python_bench: %s has no Python module (built when pybind11 and NumPy are found)"
                 % args.build)
    sys.path.insert(0, package)
    import dataindexbx as dx

    with tempfile.TemporaryDirectory(prefix="dibx-pybench-") as work:
        path = os.path.join(work, "design20000.ind")
        subprocess.run([program, "--write", path], check=True)
        cpp = {"read": float("inf"), "outlines": float("inf"), "evaluate": float("inf")}
        py = dict(cpp)
        for _ in range(args.rounds):  # alternate the sides, a few warm rounds each
            c = cpp_times(program, path, 3)
            p = python_times(dx, path, 3)
            if c["points"] != p["points"]:
                sys.exit("python_bench: the sides drew %d and %d points" % (c["points"], p["points"]))
            for key in cpp:
                cpp[key] = min(cpp[key], c[key])
                py[key] = min(py[key], p[key])
        result_path = os.path.join(work, "result.dat")
        ours, loadtxt = result_times(dx, result_path, write_result_file(result_path), args.rounds)

    rows = [
        ("Design.read", cpp["read"] * 1e3, py["read"] * 1e3, "ms",
         py["read"] / cpp["read"], "x", TARGETS["read"]),
        ("outlines -> NumPy", cpp["outlines"] * 1e3, py["outlines"] * 1e3, "ms",
         py["outlines"] / cpp["outlines"], "x", TARGETS["outlines"]),
        ("evaluate('%s')" % EXPRESSION, cpp["evaluate"] * 1e6, py["evaluate"] * 1e6, "us",
         (py["evaluate"] - cpp["evaluate"]) * 1e6, "us more", TARGETS["evaluate_us"]),
        ("read_result 1e6 x 5 (loadtxt)", loadtxt * 1e3, ours * 1e3, "ms", ours / loadtxt, "x",
         TARGETS["result"]),
    ]
    print("%-30s %12s %12s %16s %10s" % ("generated 20 000 components", "C++", "Python",
                                         "Python vs C++", "target"))
    missed = 0
    for name, c, p, unit, ratio, how, target in rows:
        ok = ratio <= target
        missed += not ok
        print("%-30s %9.3f %-2s %9.3f %-2s %8.2f %-7s %6s %-2s %s" % (
            name, c, unit, p, unit, ratio, how, target, "x" if how == "x" else "us",
            "ok" if ok else "MISSED"))
    if args.check and missed:
        sys.exit(1)


if __name__ == "__main__":
    main()
