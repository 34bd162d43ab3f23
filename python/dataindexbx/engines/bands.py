"""Band-structure engine: solves the unit cell a run description gives and writes the result
files it names.

    python3 bands.py RUN.json

The library writes RUN.json (the cell in units of the lattice constant a, the k-points, the
bands, the files with their column counts) and starts this program as a child process; it reads
the files back through their descriptors before anything reaches the caller's folder. This
program knows nothing of design files.

Axes: the design's layout plane (x across, z along the guide) is the solver's x-y plane with
solver x = design z and solver y = design x; design y (up) is solver z. Frequencies are a/lambda
(c = a = 1) times the run's frequency scale; k is in units of 2 pi / a.

Exit status: 0 when every file was written; 3 when a solver package is missing; 1 for any other
failure. On failure the reason is written to the run's error file.
"""

import json
import math
import os
import sys
import time
import warnings

# NumPy's notes about this machine's float types say nothing about the run.
warnings.filterwarnings("ignore", category=UserWarning, module="numpy")


class RunError(Exception):
    """A failure to report as it is (no traceback)."""


def _import_solvers(kind):
    try:
        import numpy  # noqa: F401
        import meep as mp
        if kind == "planewave":
            from meep import mpb
        else:
            mpb = None
    except ImportError as e:
        missing = getattr(e, "name", None) or str(e)
        package = {"meep": "python3-meep", "h5py": "python3-h5py", "numpy": "python3-numpy",
                   "matplotlib": "python3-matplotlib"}.get(missing.split(".")[0], missing)
        raise MissingPackage(
            f"the band solver needs the Python package {missing} "
            f"(Debian: {package}) for {sys.executable}") from None
    return mp, mpb


class MissingPackage(RunError):
    pass


def progress(run, text):
    if run.get("progress", True):
        print(f"bands: {text}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# The cell


def _medium(mp, eps):
    return mp.Medium(epsilon=eps)


def _prisms(mp, run, copies, lattice=None):
    """The shapes as prisms (later shapes over earlier ones), with translated copies by the
    lattice vectors given (Meep does not wrap shapes across the cell edge). With `lattice`
    (the plane-wave solver's), vertices are given in its basis, as that solver reads them."""
    dims = run["dimensions"]
    out = []
    for shape in run["shapes"]:
        eps = shape["epsilon"]
        if dims == 1:
            lo, hi = shape["range"]
            for t in copies:
                out.append(mp.Block(size=mp.Vector3(hi - lo, mp.inf, mp.inf),
                                    center=mp.Vector3(0.5 * (lo + hi) + t[0]),
                                    material=_medium(mp, eps)))
            continue
        if dims == 3:
            y0, y1 = shape["y"]
        else:
            y0, y1 = -5.0, 5.0
        circle = _circle(shape["points"])
        for t in copies:
            if circle:
                # A round outline is given as the circle it samples: the plane-wave solver
                # averages polygons on a non-orthogonal lattice about 1 % off (checked against
                # the same holes in a rectangular supercell).
                (cx, cy), r = circle
                centre = mp.Vector3(cx + t[0], cy + t[1], 0.5 * (y0 + y1) if dims == 3 else 0)
                if lattice is not None:
                    centre = mp.cartesian_to_lattice(centre, lattice)
                out.append(mp.Cylinder(r, center=centre, height=y1 - y0 if dims == 3 else mp.inf,
                                       material=_medium(mp, eps)))
                continue
            vertices = [mp.Vector3(p[0] + t[0], p[1] + t[1], y0) for p in shape["points"]]
            if lattice is not None:
                vertices = [mp.cartesian_to_lattice(v, lattice) for v in vertices]
            out.append(mp.Prism(vertices, height=y1 - y0, axis=mp.Vector3(0, 0, 1),
                                material=_medium(mp, eps)))
    return out


def _circle(points):
    """((x, y), r) when the outline's vertices lie on one circle (at least 16 of them, within
    1e-6 of its radius), else None."""
    if len(points) < 16:
        return None
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    radii = [math.hypot(p[0] - cx, p[1] - cy) for p in points]
    r = sum(radii) / len(radii)
    if r <= 0 or max(abs(x - r) for x in radii) > 1e-6 * r:
        return None
    return (cx, cy), r


def _slab_layers(mp, run):
    """The slab's layers (the background of the shapes between their heights), under the
    shapes."""
    out = []
    for layer in run.get("layers", []):
        y0, y1 = layer["y"]
        out.append(mp.Block(size=mp.Vector3(mp.inf, mp.inf, y1 - y0),
                            center=mp.Vector3(0, 0, 0.5 * (y0 + y1)),
                            material=_medium(mp, layer["epsilon"])))
    return out


def _lattice(mp, run):
    dims = run["dimensions"]
    if dims == 1:
        return mp.Lattice(size=mp.Vector3(1))
    size_z = run["cell_height"] if dims == 3 else 0
    if run["lattice"] == "triangular":
        return mp.Lattice(size=mp.Vector3(1, 1, size_z),
                          basis1=mp.Vector3(math.sqrt(3) / 2, 0.5),
                          basis2=mp.Vector3(math.sqrt(3) / 2, -0.5))
    return mp.Lattice(size=mp.Vector3(1, 1, size_z))


# ---------------------------------------------------------------------------------------------
# Plane waves


# Which solver run gives each polarization: 0 TE (E in the layout plane), 1 TM (E along design
# y), 3 every band together. A slab has no pure TE or TM: even and odd about its mid-plane.
def _run_name(poln, dims):
    if dims == 3:
        return {0: "run_zeven", 1: "run_zodd"}.get(poln, "run")
    return {0: "run_te", 1: "run_tm"}.get(poln, "run")


def _design_components(v):
    """Solver (x, y, z) to design (x, y, z)."""
    return (v[1], v[2], v[0])


def solve_planewave(run, mp, mpb, poln):
    import numpy as np

    dims = run["dimensions"]
    bands = run["num_bands"]
    measure = set(run["measurements"])
    k_points = [mp.Vector3(*k) for k in run["k_points"]]
    lattice = _lattice(mp, run)
    geometry = _slab_layers(mp, run) + _prisms(mp, run, [(0, 0)], lattice)
    ms = mpb.ModeSolver(num_bands=bands, k_points=k_points, geometry=geometry,
                        geometry_lattice=lattice, resolution=run["resolution"],
                        default_material=_medium(mp, run["epsilon_background"]),
                        tolerance=run.get("tolerance", 1e-7))
    result = {name: [] for name in ("vgroup", "vgroup_vec", "parity_x", "parity_y", "fracpoln_E",
                                    "fracpoln_H", "iterations")}
    started = time.monotonic()

    def per_k(ms, band):
        if band != 1:
            return
        if "vgroup" in measure or "vgroup_vec" in measure:
            v = ms.compute_group_velocities()
            result["vgroup_vec"].append([_design_components(g) for g in v])
            result["vgroup"].append([math.sqrt(g.x ** 2 + g.y ** 2 + g.z ** 2) for g in v])
        if "parity_x" in measure:
            result["parity_x"].append(list(ms.compute_yparities()))
        if "parity_y" in measure:
            result["parity_y"].append(list(ms.compute_zparities()))
        if "fracpoln_E" in measure or "fracpoln_H" in measure:
            eps = np.asarray(ms.get_epsilon()) if "fracpoln_E" in measure else None
            fe, fh = [], []
            for b in range(1, bands + 1):
                if eps is not None:
                    e = np.asarray(ms.get_efield(b, bloch_phase=False))
                    w = [float(np.sum(eps * np.abs(e[..., i]) ** 2)) for i in range(3)]
                    total = sum(w) or 1.0
                    fe.append(_design_components([x / total for x in w]))
                if "fracpoln_H" in measure:
                    h = np.asarray(ms.get_hfield(b, bloch_phase=False))
                    w = [float(np.sum(np.abs(h[..., i]) ** 2)) for i in range(3)]
                    total = sum(w) or 1.0
                    fh.append(_design_components([x / total for x in w]))
            result["fracpoln_E"].append(fe)
            result["fracpoln_H"].append(fh)
        result["iterations"].append([float(ms.iterations)] * bands)
        done = len(result["iterations"])
        if time.monotonic() - per_k.last > 5:
            per_k.last = time.monotonic()
            progress(run, f"k-point {done} of {len(k_points)}")

    per_k.last = started
    getattr(ms, _run_name(poln, dims))(per_k)
    freqs = [list(f) for f in ms.all_freqs]
    return freqs, result


# ---------------------------------------------------------------------------------------------
# FDTD: a short pulse in the Bloch-periodic cell, the frequencies by harmonic inversion


def solve_fdtd(run, mp, poln):
    import random

    dims = run["dimensions"]
    bands = run["num_bands"]
    fmax = run.get("fdtd_fmax", 0.0)
    rng = random.Random(run.get("seed", 12345))
    if dims == 1:
        # Meep's one-dimensional cell lies along its z axis, with Ex and Hy.
        cell = mp.Vector3(0, 0, 1)
        geometry = [mp.Block(size=mp.Vector3(mp.inf, mp.inf, s["range"][1] - s["range"][0]),
                             center=mp.Vector3(0, 0, 0.5 * sum(s["range"]) + t),
                             material=_medium(mp, s["epsilon"]))
                    for s in run["shapes"] for t in (-1, 0, 1)]
        components = [mp.Ex]
    else:
        cell = mp.Vector3(1, 1)
        geometry = _prisms(mp, run, [(i, j) for i in (-1, 0, 1) for j in (-1, 0, 1)])
        components = {0: [mp.Hz], 1: [mp.Ez]}.get(poln, [mp.Ez, mp.Hz])

    def point():
        if dims == 1:
            return mp.Vector3(0, 0, rng.uniform(-0.5, 0.5))
        return mp.Vector3(rng.uniform(-0.5, 0.5), rng.uniform(-0.5, 0.5))

    def bloch(k):
        return mp.Vector3(0, 0, k[0]) if dims == 1 else mp.Vector3(*k)

    # The band: up to a little beyond the highest band of the homogeneous cell of the lowest
    # index with the same k-points, unless the run says.
    if fmax <= 0:
        n_min = math.sqrt(min([run["epsilon_background"]] +
                              [s["epsilon"] for s in run["shapes"]]))
        kmax = max(math.sqrt(sum(c * c for c in k)) for k in run["k_cartesian"])
        fmax = (kmax + math.sqrt(bands)) / n_min + 0.1
    fcen, df = 0.5 * fmax, fmax
    # Degenerate bands share one frequency in every signal; two runs with different random
    # sources, watched at the same probes, tell them apart: a frequency whose amplitudes at
    # the probes are independent in the two runs is a pair of bands.
    runs, probe_count = 2, 6
    freqs = []
    last = time.monotonic()
    for i, k in enumerate(run["k_cartesian"]):
        found = []  # (frequency, component, run, probe, amplitude)
        for comp in components:
            where = [point() for _ in range(probe_count)]
            for r in range(runs):
                sources = [mp.Source(mp.GaussianSource(fcen, fwidth=df), component=comp,
                                     center=point(), amplitude=rng.uniform(0.5, 1.0))
                           for _ in range(3)]
                sim = mp.Simulation(cell_size=cell, geometry=geometry, sources=sources,
                                    resolution=run["resolution"],
                                    default_material=_medium(mp, run["epsilon_background"]),
                                    k_point=bloch(k), dimensions=dims, eps_averaging=True)
                probes = [mp.Harminv(comp, p, fcen, df) for p in where]
                sim.run(*[mp.after_sources(h) for h in probes],
                        until_after_sources=run.get("fdtd_time", 300))
                for p, h in enumerate(probes):
                    for m in h.modes:
                        if m.freq > 1e-4 and abs(m.Q) > 50 and abs(m.amp) > 1e-8:
                            found.append((m.freq, comp, r, p, m.amp))
        row = []
        for group in _clusters(found):
            row += [sum(g[0] for g in group) / len(group)] * _multiplicity(group, runs,
                                                                            probe_count)
        row.sort()
        if math.sqrt(sum(c * c for c in k)) < 1e-12:
            row = [0.0] + row  # the static band at the zone centre
        row = (row + [math.nan] * bands)[:bands]
        freqs.append(row)
        if time.monotonic() - last > 5:
            last = time.monotonic()
            progress(run, f"k-point {i + 1} of {len(run['k_cartesian'])}")
    return freqs, {}


def _clusters(found):
    """The modes found, grouped by frequency (within 2e-3 relative) and polarization."""
    groups = []
    for f in sorted(found, key=lambda m: (str(m[1]), m[0])):
        last = groups[-1][-1] if groups else None
        if last is not None and last[1] == f[1] and abs(f[0] - last[0]) < 2e-3 * f[0]:
            groups[-1].append(f)
        else:
            groups.append([f])
    return groups


def _multiplicity(group, runs, probes):
    """How many bands one frequency holds: the rank of its amplitudes, runs by probes."""
    import numpy as np

    m = np.zeros((runs, probes), dtype=complex)
    for _, _, r, p, amp in group:
        m[r, p] = amp
    # Only the probes that saw the mode in every run: a probe near a node of one band misses it.
    m = m[:, np.all(m != 0, axis=0)]
    if m.shape[1] < 2:
        return 1
    s = np.linalg.svd(m / np.abs(m).max(), compute_uv=False)
    return max(1, int(np.sum(s > 0.1 * s[0])))


# ---------------------------------------------------------------------------------------------
# The files


def fmt(v):
    if isinstance(v, int):
        return str(v)
    if v is None or math.isnan(v):
        return "nan"
    return repr(float(v))


def gaps_of(freqs, bands, threshold):
    """(band, low, high) of each gap between band n and n+1 over every k-point; NaN values
    are left out."""
    out = []
    for n in range(bands - 1):
        lows = [row[n] for row in freqs if not math.isnan(row[n])]
        highs = [row[n + 1] for row in freqs if not math.isnan(row[n + 1])]
        if not lows or not highs:
            continue
        lo, hi = max(lows), min(highs)
        if hi - lo > threshold * 0.5 * (hi + lo):
            out.append((n + 1, lo, hi))
    return out


def separation_of(freqs, bands):
    out = []
    for n in range(bands - 1):
        lows = [row[n] for row in freqs if not math.isnan(row[n])]
        highs = [row[n + 1] for row in freqs if not math.isnan(row[n + 1])]
        gap = min(highs) - max(lows) if lows and highs else math.nan
        out.append((n + 1, max(gap, 0.0)))
    return out


def write_table(path, header, rows):
    with open(path, "w", encoding="ascii") as f:
        for line in header:
            f.write("# " + line + "\n")
        for row in rows:
            f.write(" ".join(fmt(v) for v in row) + "\n")


def below_light_line(run, freqs):
    """The frequencies above the cladding's light line as NaN (slabs only; others as they
    are)."""
    n = run.get("light_line_index")
    if not n:
        return freqs
    out = []
    for row, k in zip(freqs, run["k_cartesian"]):
        kp = math.hypot(k[0], k[1])
        out.append([f if f < kp / n else math.nan for f in row])
    return out


def write_files(run, solved):
    scale = run["frequency_scale"]
    kdist = run["k_distance"]
    bands = run["num_bands"]
    threshold = run.get("gap_threshold", 1e-3)
    title = run.get("title", "band structure")
    for spec in run["files"]:
        kind, poln, path = spec["kind"], spec["poln"], spec["path"]
        if kind == "gaps":
            rows = []
            for p in sorted(solved):
                parity = 1 if (run["dimensions"] == 3 and p == 0) else (
                    -1 if run["dimensions"] == 3 and p == 1 else 0)
                for n, lo, hi in gaps_of(solved[p]["freqs"], bands, threshold):
                    mid = 0.5 * (lo + hi)
                    rows.append([p, parity, n, n + 1, mid * scale, (hi - lo) * scale,
                                 (hi - lo) / mid])
            write_table(path, [f"gaps of {title}",
                               "poln parity low_a low_b gap_mid gap_width gap_ratio"], rows)
            continue
        if kind == "bandsep":
            rows = []
            for p in sorted(solved):
                rows += [[n, g * scale] for n, g in separation_of(solved[p]["freqs"], bands)]
            write_table(path, [f"band separation of {title}", "gapnum gap"], rows)
            continue
        s = solved[poln]
        freqs = s["freqs"]
        if spec["filtered"]:
            freqs = below_light_line(run, freqs)
        if kind == "eigs":
            values = [[f * scale for f in row] for row in freqs]
            head = "k then the frequency of bands 1 to %d" % bands
        elif kind == "neff":
            values = [[math.sqrt(sum(c * c for c in k)) / f if f > 0 else 0.0 for f in row]
                      for row, k in zip(freqs, run["k_cartesian"])]
            head = "k then |k|/frequency of bands 1 to %d" % bands
        else:
            table = s["measured"][kind]
            if spec["filtered"]:
                table = [[v if not math.isnan(f) else _nan_like(v) for v, f in zip(trow, frow)]
                         for trow, frow in zip(table, freqs)]
            values = [[c for v in row for c in (v if isinstance(v, (list, tuple)) else [v])]
                      for row in table]
            head = "k then %s of bands 1 to %d" % (kind, bands)
        rows = [[kd] + row for kd, row in zip(kdist, values)]
        write_table(path, [f"{kind} of {title}", head], rows)


def _nan_like(v):
    return [math.nan] * len(v) if isinstance(v, (list, tuple)) else math.nan


# ---------------------------------------------------------------------------------------------


def main(argv):
    if len(argv) != 2:
        print("usage: bands.py RUN.json", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        run = json.loads(f.read().decode("utf-8", "surrogateescape"))
    # What the solvers print on standard output (and at exit) goes to the run's log.
    log = os.open(run["log"], os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    os.dup2(log, 1)
    os.close(log)
    try:
        mp, mpb = _import_solvers(run["solver"])
        mp.verbosity(0)
        solved = {}
        for poln in run["polarizations"]:
            started = time.monotonic()
            if run["solver"] == "planewave":
                freqs, measured = solve_planewave(run, mp, mpb, poln)
            else:
                freqs, measured = solve_fdtd(run, mp, poln)
            solved[poln] = {"freqs": freqs, "measured": measured}
            progress(run, f"polarization {poln}: {len(freqs)} k-points in "
                          f"{time.monotonic() - started:.1f} s")
        write_files(run, solved)
    except MissingPackage as e:
        _fail(run, str(e))
        return 3
    except Exception as e:  # noqa: BLE001 - every failure is reported to the library
        _fail(run, f"the band solver failed: {type(e).__name__}: {e}")
        return 1
    return 0


def _fail(run, message):
    with open(run["error_file"], "w", encoding="utf-8") as f:
        f.write(message)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
