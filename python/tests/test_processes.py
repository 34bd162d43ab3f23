"""Designs cross threads and processes: pickled designs give the same outlines elsewhere, threads
share the library safely, and the sweep example runs with concurrent.futures and dask."""
import json
import multiprocessing
import os
import pickle
import subprocess
import sys
import threading
from concurrent.futures import ProcessPoolExecutor

import numpy as np
import pytest

import dataindexbx as dx
from conftest import SOURCE, example

SWEEP = os.path.join(SOURCE, "examples", "python", "sweep.py")


def outlines_of(design):
    return design.outlines()


def read_broken(text):
    return dx.Design.from_text(text)


def same_outlines(a, b):
    return a.keys() == b.keys() and all(np.array_equal(a[n], b[n]) for n in a)


def in_threads(work, count=4):
    """Runs work(0) ... work(count - 1) in threads of their own, all at once; returns when all ended."""
    threads = [threading.Thread(target=work, args=(k,)) for k in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def test_pickle_keeps_text_symbols_and_directory():
    d = dx.Design.read(example("layout.ind"), symbols={"width": 3, "len": "2*40"})
    copy = pickle.loads(pickle.dumps(d))
    assert copy.symbols == d.symbols and same_outlines(copy.outlines(), d.outlines())
    # The circuit reference beside the file is found from any working directory.
    assert len(copy) == len(d)


def test_pickled_design_in_another_process():
    d = dx.Design.read(example("layout.ind"), symbols={"width": 2.5})
    spawn = multiprocessing.get_context("spawn")  # a fresh interpreter, nothing inherited
    with ProcessPoolExecutor(max_workers=1, mp_context=spawn) as pool:
        theirs = pool.submit(outlines_of, d).result(timeout=120)
        with pytest.raises(dx.DesignError) as caught:
            pool.submit(read_broken, "segment 1\n\tbegin.x = 0\nbogus\n").result(timeout=120)
    assert same_outlines(theirs, d.outlines())
    assert caught.value.line == 3


def test_threads_share_the_library():
    designs = [dx.Design.read(example(name)) for name in ("layout.ind", "band.ind", "qscout.ind")]
    expected = [d.outlines() for d in designs]
    failures = []

    def work(k):
        for i in range(20):
            d = designs[(k + i) % len(designs)]
            if not same_outlines(d.outlines(), expected[(k + i) % len(designs)]):
                failures.append((k, i))
            dx.evaluate("a*2", {"a": k})

    in_threads(work)
    assert failures == []


TWO_SEGMENTS = os.path.join(SOURCE, "tests", "fixtures", "api", "two_segments.ind")


def test_threads_read_and_drop_designs():
    """Freeing a design takes the library too: designs read and dropped in four threads at once."""
    with open(TWO_SEGMENTS) as f:
        text = f.read()
    expected = dx.Design.read(TWO_SEGMENTS).outlines()
    failures = []

    def work(k):
        for i in range(25):
            d = dx.Design.read(TWO_SEGMENTS) if (k + i) % 2 else dx.Design.from_text(text)
            if not same_outlines(d.outlines(), expected):
                failures.append((k, i))
            del d

    in_threads(work)
    assert failures == []


def local_sweep(values):
    sys.path.insert(0, os.path.dirname(SWEEP))
    try:
        import sweep
    finally:
        sys.path.pop(0)
    return [sweep.measure(dx.Design.read(example("band.ind"), symbols={"pbg_lattice_a": v}),
                          "char_width") for v in values]


@pytest.mark.parametrize("runner", ["processes", "dask"])
def test_sweep_example(runner):
    args = [sys.executable, SWEEP, example("band.ind"), "pbg_lattice_a", "0.4", "0.5", "3", "--json",
            "--parameter", "char_width"]
    if runner == "dask":
        pytest.importorskip("distributed", reason="dask.distributed is not installed")
        args.append("--dask")
    done = subprocess.run(args, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-3000:]
    rows = json.loads(done.stdout)
    assert [r["value"] for r in rows] == [0.4, 0.45, 0.5]
    assert [{k: r[k] for k in ("extent", "area", "char_width")} for r in rows] == \
           local_sweep([0.4, 0.45, 0.5])
    assert [r["char_width"] for r in rows] == [0.4, 0.45, 0.5]
    assert rows[0]["area"] < rows[2]["area"]  # a larger lattice covers more
