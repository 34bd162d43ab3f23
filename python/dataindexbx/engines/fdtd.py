"""FDTD engine: simulates the 2D cell a run description gives with Meep and writes the
spontaneous-emission spectra it names.

    python3 fdtd.py RUN.json

The library writes RUN.json (the domain, the sides, the structure's outlines with their
permittivities, the current source, the power sets with their monitors, the files) and starts
this program as a child process; it reads the files back through their descriptors before
anything reaches the caller's folder. This program knows nothing of design files.

Units: lengths in µm (Meep's a = 1 µm), so frequencies are 1/λ in 1/µm and times are µm of c t.
Axes: the design's layout plane is Meep's x-y plane with Meep x = design z and Meep y = design
x; design y (out of the plane) is Meep z, so a current along design y drives Meep's Ez.

The current-based spectrum is the power the source emits (Meep's dft_ldos) divided by the power
the same source emits in the homogeneous background (a second run with PML on every side); each
power set is the flux through its monitors, counted positive away from the source, divided by
the flux the source sends through a closed box around it in that reference run.

Exit status: 0 when every file was written; 3 when a solver package is missing; 1 for any other
failure. On failure the reason is written to the run's error file.
"""

import json
import math
import os
import sys
import time
import warnings

warnings.filterwarnings("ignore", category=UserWarning, module="numpy")


class RunError(Exception):
    """A failure to report as it is (no traceback)."""


class MissingPackage(RunError):
    pass


def _import_solver():
    try:
        import numpy  # noqa: F401
        import meep as mp
    except ImportError as e:
        missing = getattr(e, "name", None) or str(e)
        package = {"meep": "python3-meep", "h5py": "python3-h5py",
                   "numpy": "python3-numpy"}.get(missing.split(".")[0], missing)
        raise MissingPackage(
            f"the FDTD solver needs the Python package {missing} "
            f"(Debian: {package}) for {sys.executable}") from None
    return mp


def progress(run, text):
    if run.get("progress", True):
        print(f"fdtd: {text}", file=sys.stderr, flush=True)


class Cell:
    """The Meep cell around the design's domain, with PML outside the domain on PML sides."""

    def __init__(self, run, sides):
        d = run["domain"]
        w = {k: (s["width"] if s["kind"] == "pml" else 0.0) for k, s in sides.items()}
        # Whole pixels: what is left over widens the PML on the far side, or the domain there.
        r = run["resolution"]
        for lo, hi, far in (("zmin", "zmax", "back"), ("xmin", "xmax", "right")):
            size = d[hi] - d[lo] + w["front" if far == "back" else "left"] + w[far]
            w[far] += math.ceil(size * r - 1e-6) / r - size
        self.sides, self.w = sides, w
        self.z0, self.z1 = d["zmin"] - w["front"], d["zmax"] + w["back"]
        self.x0, self.x1 = d["xmin"] - w["left"], d["xmax"] + w["right"]
        self.cz, self.cx = 0.5 * (self.z0 + self.z1), 0.5 * (self.x0 + self.x1)

    def size(self, mp):
        return mp.Vector3(self.z1 - self.z0, self.x1 - self.x0, 0)

    def point(self, mp, x, z):
        """Design (x, z) as a Meep vector."""
        return mp.Vector3(z - self.cz, x - self.cx, 0)

    def layers(self, mp):
        where = {"front": (mp.X, mp.Low), "back": (mp.X, mp.High),
                 "left": (mp.Y, mp.Low), "right": (mp.Y, mp.High)}
        return [mp.PML(self.w[k], direction=where[k][0], side=where[k][1])
                for k, s in self.sides.items() if s["kind"] == "pml"]

    def periodic(self):
        return any(s["kind"] == "periodic" for s in self.sides.values())


def _sources(mp, run, cell, centre):
    """The current source at `centre`: a block of the launch's width and length, or for a
    profile launch a line across the domain with the launch field as its amplitude."""
    import numpy as np

    s = run["source"]
    src = mp.GaussianSource(frequency=s["frequency"], fwidth=s["fwidth"])
    size = mp.Vector3(s["length"], s["width"], 0)
    extra = {}
    profile = s.get("profile")
    if profile:
        xs = np.array(profile["x"])
        field = np.array(profile["re"]) + 1j * np.array(profile["im"])
        size = mp.Vector3(0, xs[-1] - xs[0], 0)
        # Meep gives the position relative to the source's centre: design x - s["x"].
        extra["amp_func"] = lambda p: complex(np.interp(p.y + s["x"], xs, field.real) +
                                              1j * np.interp(p.y + s["x"], xs, field.imag))
    dx, dy, dz = s["direction"]
    out = []
    for component, amplitude in ((mp.Ey, dx), (mp.Ez, dy), (mp.Ex, dz)):
        if amplitude != 0:
            out.append(mp.Source(src, component=component, center=centre, size=size,
                                 amplitude=amplitude, **extra))
    return out


def _geometry(mp, run, cell):
    out = []
    for shape in run["shapes"]:
        vertices = [cell.point(mp, x, z) + mp.Vector3(0, 0, -5) for x, z in shape["points"]]
        out.append(mp.Prism(vertices, height=10, axis=mp.Vector3(0, 0, 1),
                            material=mp.Medium(epsilon=shape["epsilon"])))
    return out


def _band(run):
    f = run["frequencies"]
    return 0.5 * (f["fmin"] + f["fmax"]), f["fmax"] - f["fmin"], f["count"]


def _flux_region(mp, cell, monitor):
    centre = cell.point(mp, monitor["x"], monitor["z"])
    if monitor["normal"] == "z":
        return mp.FluxRegion(center=centre, size=mp.Vector3(0, monitor["width"], 0))
    return mp.FluxRegion(center=centre, size=mp.Vector3(monitor["width"], 0, 0))


def _away(run, monitor):
    """+1 when the flux along the monitor's normal leaves the source, else -1."""
    s = run["source"]
    key = "z" if monitor["normal"] == "z" else "x"
    return 1.0 if s[key] <= monitor[key] else -1.0


def simulate(mp, run):
    import numpy as np

    fcen, df, nf = _band(run)
    resolution, courant, until = run["resolution"], run["courant"], run["stop_time"]
    eps = run["epsilon_background"]

    # The design's cell.
    cell = Cell(run, run["boundaries"])
    centre = cell.point(mp, run["source"]["x"], run["source"]["z"])
    kwargs = {"k_point": mp.Vector3()} if cell.periodic() else {}
    sim = mp.Simulation(cell_size=cell.size(mp), resolution=resolution, Courant=courant,
                        boundary_layers=cell.layers(mp), geometry=_geometry(mp, run, cell),
                        sources=_sources(mp, run, cell, centre),
                        default_material=mp.Medium(epsilon=eps), **kwargs)
    fluxes = [[sim.add_flux(fcen, df, nf, _flux_region(mp, cell, m)) for m in s["monitors"]]
              for s in run["power_sets"]]
    ldos = mp.Ldos(fcen, df, nf)
    started = time.monotonic()
    sim.run(mp.dft_ldos(ldos=ldos), until=until)
    freqs = np.array(mp.get_ldos_freqs(ldos))
    emitted = np.array(sim.ldos_data)
    sets = [sum(_away(run, m) * np.array(mp.get_fluxes(f)) for m, f in zip(s["monitors"], fl))
            for s, fl in zip(run["power_sets"], fluxes)]
    progress(run, f"the design's cell in {time.monotonic() - started:.1f} s")

    # The same source in the homogeneous background, PML on every side.
    width = run["reference_pml"]
    ref_sides = {k: {"kind": "pml", "width": width} for k in ("left", "right", "front", "back")}
    ref = Cell(run, ref_sides)
    d = run["domain"]
    ref_centre = mp.Vector3()
    half = 0.25 * min(d["xmax"] - d["xmin"], d["zmax"] - d["zmin"], 4.0)
    sim = mp.Simulation(cell_size=ref.size(mp), resolution=resolution, Courant=courant,
                        boundary_layers=ref.layers(mp), sources=_sources(mp, run, ref, ref_centre),
                        default_material=mp.Medium(epsilon=eps))
    box = []
    lines = ((mp.Vector3(half, 0), mp.Vector3(0, 2 * half), 1.0),
             (mp.Vector3(-half, 0), mp.Vector3(0, 2 * half), -1.0),
             (mp.Vector3(0, half), mp.Vector3(2 * half, 0), 1.0),
             (mp.Vector3(0, -half), mp.Vector3(2 * half, 0), -1.0))
    if run["source"].get("profile"):
        # A line source across the domain: the power through the domain's width on both sides.
        across = mp.Vector3(0, d["xmax"] - d["xmin"])
        lines = ((mp.Vector3(half, 0), across, 1.0), (mp.Vector3(-half, 0), across, -1.0))
    for centre_v, size, sign in lines:
        box.append((sign, sim.add_flux(fcen, df, nf, mp.FluxRegion(center=centre_v, size=size))))
    ldos_ref = mp.Ldos(fcen, df, nf)
    started = time.monotonic()
    sim.run(mp.dft_ldos(ldos=ldos_ref), until=until)
    emitted_ref = np.array(sim.ldos_data)
    total_ref = sum(sign * np.array(mp.get_fluxes(f)) for sign, f in box)
    progress(run, f"the reference in {time.monotonic() - started:.1f} s")

    with np.errstate(divide="ignore", invalid="ignore"):
        current = emitted / emitted_ref
        powers = [s / total_ref for s in sets]
    return freqs, current, powers


def fmt(v):
    return repr(float(v)) if v == v else "nan"


def write_spectrum(path, freqs, values):
    with open(path, "w", encoding="ascii") as f:
        for x, y in zip(freqs, values):
            f.write(f"{fmt(x)} {fmt(y)}\n")


def main(argv):
    if len(argv) != 2:
        print("usage: fdtd.py RUN.json", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        run = json.loads(f.read().decode("utf-8", "surrogateescape"))
    # What the solver prints on standard output goes to the run's log.
    log = os.open(run["log"], os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    os.dup2(log, 1)
    os.close(log)
    try:
        mp = _import_solver()
        mp.verbosity(0)
        freqs, current, powers = simulate(mp, run)
        if run["current_file"]:
            write_spectrum(run["current_file"], freqs, current)
        for s, values in zip(run["power_sets"], powers):
            write_spectrum(s["path"], freqs, values)
    except MissingPackage as e:
        _fail(run, str(e))
        return 3
    except Exception as e:  # noqa: BLE001 - every failure is reported to the library
        _fail(run, f"the FDTD solver failed: {type(e).__name__}: {e}")
        return 1
    return 0


def _fail(run, message):
    with open(run["error_file"], "w", encoding="utf-8") as f:
        f.write(message)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
