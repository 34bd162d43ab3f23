#!/usr/bin/env python3
"""Sweeps a symbol of a design over a range and collects, for each value, the extent and the
area inside every component's outline (and, with --parameter, a run parameter), computed in
parallel: by worker processes of concurrent.futures, or by a dask.distributed local cluster.

The designs are read here and sent to the workers: a Design pickles as its text, symbol
assignments and directory, and is read again on the other side.

  sweep.py DESIGN.ind SYMBOL START STOP COUNT [--dask] [--workers N] [--parameter NAME] [--json]

  e.g. sweep.py examples/layout.ind width 1 3 5
"""
import argparse
import json

import numpy as np

import dataindexbx as dx


def measure(design, parameter=None):
    """What the sweep collects of one design (runs in a worker)."""
    area = 0.0
    for points in design.outlines().values():
        x, z = points[:, 0], points[:, 1]
        area += 0.5 * abs(np.dot(x, np.roll(z, 1)) - np.dot(z, np.roll(x, 1)))
    result = {"extent": list(design.extent), "area": area}
    if parameter:
        result[parameter] = design.run_parameters()[parameter]
    return result


def sweep(path, symbol, values, use_dask=False, workers=2, parameter=None):
    """[(value, measure of the design with symbol = value)] in the order of `values`."""
    designs = [dx.Design.read(path, symbols={symbol: v}) for v in values]
    if use_dask:
        from dask.distributed import Client, LocalCluster

        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            futures = client.map(measure, designs, parameter=parameter, pure=False)
            results = client.gather(futures)
    else:
        from concurrent.futures import ProcessPoolExecutor

        with ProcessPoolExecutor(max_workers=workers) as pool:
            results = list(pool.map(measure, designs, [parameter] * len(designs)))
    return list(zip(values, results))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("design")
    parser.add_argument("symbol")
    parser.add_argument("start", type=float)
    parser.add_argument("stop", type=float)
    parser.add_argument("count", type=int)
    parser.add_argument("--dask", action="store_true",
                        help="run on a dask.distributed local cluster")
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--parameter", help="also collect this run parameter")
    parser.add_argument("--json", action="store_true", help="print the results as JSON")
    args = parser.parse_args()
    values = [float(v) for v in np.linspace(args.start, args.stop, args.count)]
    rows = sweep(args.design, args.symbol, values, args.dask, args.workers, args.parameter)
    if args.json:
        print(json.dumps([{"value": v, **r} for v, r in rows]))
        return
    extra = args.parameter or ""
    print("%12s %14s %s" % (args.symbol, "area", extra))
    for v, r in rows:
        print("%12g %14.6g %s" % (v, r["area"], r.get(args.parameter, "")))


if __name__ == "__main__":
    main()
