"""Band structures computed by the solvers, checked against a closed form, published values and
each other; every file a run writes read back through its descriptor."""
import os
import subprocess

import numpy as np
import pytest

import dataindexbx as dx
from conftest import SOURCE, cli_program, example, example_results

RODS = os.path.join(SOURCE, "tests", "fixtures", "bands", "rods.ind")


def solver_python():
    return os.environ.get("DATAINDEXBX_PYTHON") or (
        "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3")


def _missing_solver():
    done = subprocess.run([solver_python(), "-c", "import meep, meep.mpb"], capture_output=True,
                          text=True)
    if done.returncode == 0:
        return None
    return "meep is missing for %s (Debian: python3-meep python3-h5py)" % solver_python()


MISSING = _missing_solver()
needs_solver = pytest.mark.skipif(MISSING is not None, reason=MISSING or "")


def bands(design, prefix, *args, cwd, env=None):
    return subprocess.run([cli_program(), "bands", design, "--prefix", prefix, *args],
                          capture_output=True, text=True, cwd=cwd,
                          env=dict(os.environ, **(env or {})))


def run_ok(design, prefix, *args, cwd):
    done = bands(design, prefix, *args, cwd=cwd)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def table(entry):
    t = dx.read_result(entry)
    return t["x"], np.column_stack(list(t["curves"].values()))


def read_all(prefix, cwd):
    """Every entry of the run's index read through its descriptor: {(code, poln): (x, values)}."""
    old = os.getcwd()
    os.chdir(cwd)
    try:
        out = {}
        for e in dx.describe(prefix):
            out[(e["code"], e.get("poln", ""))] = table(e)
        return out
    finally:
        os.chdir(old)


def gap_edges(gaps_values, band):
    """(low, high) of the gap above `band` in a gaps table (poln parity a b mid width ratio)."""
    for row in gaps_values:
        if int(row[2]) == band:
            return row[4] - row[5] / 2, row[4] + row[5] / 2
    raise AssertionError("no gap above band %d in %s" % (band, gaps_values))


@needs_solver
def test_quarter_wave_stack_gap_edges_match_the_transfer_matrix(tmp_path):
    design = example("crystal1d.ind")
    # The closed form: the example program's transfer-matrix bands of the same crystal.
    subprocess.run([cli_program(), "index", design, "--prefix", str(tmp_path / "ref")],
                   check=True, capture_output=True)
    example_results(design, str(tmp_path / "ref"))
    ref = np.loadtxt(tmp_path / "ref_gaps2.dat", ndmin=2)
    for tool, resolution in (("PBG_SIM_PLANEWAVE", "32"), ("PBG_SIM_FDTD", "64")):
        run_ok(design, "run", "pbg_sim_tool=" + tool, "pbg_estnum_kpts=5", "pbg_measure_vg=0",
               "--resolution", resolution, cwd=tmp_path)
        got = read_all("run", tmp_path)
        gaps = got[(2002, "2")][1]
        for band in (1, 3):
            want = gap_edges(ref, band)
            have = gap_edges(gaps, band)
            np.testing.assert_allclose(have, want, rtol=5e-3, err_msg=f"{tool}, gap {band}")


@needs_solver
def test_square_rods_tm_gap_as_published_and_both_solvers_agree(tmp_path):
    out = run_ok(RODS, "pw", "--resolution", "32", cwd=tmp_path)
    assert out.splitlines()[0].startswith("gap TM 1-2: 0.32")
    pw = read_all("pw", tmp_path)
    # Joannopoulos et al., Photonic Crystals (2nd ed.), ch. 5: the TM gap of rods eps = 8.9,
    # r = 0.2a spans 0.32-0.44 c/a, a ratio of about 31 %.
    low, high = gap_edges(pw[(2002, "2")][1], 1)
    assert low == pytest.approx(0.3227, rel=5e-3) and high == pytest.approx(0.4424, rel=5e-3)
    assert (high - low) / ((high + low) / 2) == pytest.approx(0.313, abs=5e-3)

    run_ok(RODS, "fd", "pbg_sim_tool=PBG_SIM_FDTD", "--resolution", "32", cwd=tmp_path)
    fd = read_all("fd", tmp_path)
    k_pw, eigs_pw = pw[(2003, "1")]
    k_fd, eigs_fd = fd[(2003, "1")]
    np.testing.assert_allclose(k_fd, k_pw)
    np.testing.assert_allclose(k_pw, [0, 0.5, 1, 1 + np.sqrt(0.5)])  # Γ, X, M, Γ
    np.testing.assert_allclose(eigs_fd, eigs_pw, rtol=1e-2, atol=1e-6)


@needs_solver
def test_every_file_of_a_run_reads_back_and_the_page_draws_it(tmp_path):
    # The air-hole lattice with both polarizations, filtered twins, n_eff, |v_g| and parities:
    # a coarse grid keeps it quick.
    out = run_ok(example("band.ind"), "holes", "--resolution", "8", "pbg_estnum_kpts=7",
                 cwd=tmp_path)
    assert out.strip().endswith("holes.dataindex")
    got = read_all("holes", tmp_path)
    index = subprocess.run([cli_program(), "describe", "holes"], cwd=tmp_path, check=True,
                           capture_output=True, text=True).stdout.splitlines()
    assert len(got) == len(index) == 22
    for (code, poln), (k, values) in got.items():
        if code in (2002, 2047):
            continue
        assert len(k) == 7 and values.shape[0] == 7, code
        assert np.isfinite(values).all(), code
    eigs_te = got[(2003, "0")][1]
    np.testing.assert_array_equal(got[(2004, "0")][1], eigs_te)  # 2D: the twin is the file
    # n_eff is |k| over the frequency: neff * f is the same |k| for every band of a row, and on
    # the path's first leg (Γ to M) |k| is the distance along the path.
    k, neff = got[(2005, "0")]
    kabs = neff * eigs_te
    np.testing.assert_allclose(kabs, np.repeat(kabs[:, :1], kabs.shape[1], axis=1), rtol=1e-9)
    first_leg = k <= 1 / np.sqrt(3) + 1e-12
    np.testing.assert_allclose(kabs[first_leg, 0], k[first_leg], rtol=1e-9, atol=1e-12)
    # Parities are ±1 along y (design y is out of the plane: TE even... as the solver gives).
    assert set(np.unique(np.round(got[(2025, "0")][1]))) <= {-1.0, 1.0}

    page = subprocess.run([cli_program(), "browse", "holes", "-o", "site"], cwd=tmp_path,
                          capture_output=True, text=True)
    assert page.returncode == 0, page.stdout + page.stderr
    html = (tmp_path / "site" / "index.html").read_text()
    assert "Missing" not in html and html.count("<svg") >= 22


@needs_solver
def test_triangular_air_holes_match_the_solver_run_directly(tmp_path):
    # The example's lattice (r = 0.3a holes in n = 3.4, TE) against the plane-wave solver given
    # the same cell as a cylinder in its own lattice basis.
    run_ok(example("band.ind"), "hex", "--resolution", "32", "pbg_estnum_kpts=4",
           "pbg_polarization=PBG_POLN_TE", cwd=tmp_path)
    ours = read_all("hex", tmp_path)[(2003, "0")][1]
    script = (
        "import math, sys, warnings\n"
        "warnings.filterwarnings('ignore')\n"
        "import meep as mp\n"
        "from meep import mpb\n"
        "mp.verbosity(0)\n"
        "lat = mp.Lattice(size=mp.Vector3(1, 1), basis1=mp.Vector3(math.sqrt(3) / 2, 0.5),\n"
        "                 basis2=mp.Vector3(math.sqrt(3) / 2, -0.5))\n"
        "ks = [mp.Vector3(), mp.Vector3(0, 0.5), mp.Vector3(-1 / 3, 1 / 3), mp.Vector3()]\n"
        "ms = mpb.ModeSolver(num_bands=10, k_points=ks, geometry_lattice=lat, resolution=32,\n"
        "    geometry=[mp.Cylinder(0.3, material=mp.Medium(epsilon=1))],\n"
        "    default_material=mp.Medium(epsilon=3.4 ** 2))\n"
        "ms.run_te()\n"
        "sys.stderr.write(repr([list(f) for f in ms.all_freqs]))\n")
    done = subprocess.run([solver_python(), "-c", script], capture_output=True, text=True)
    direct = np.array(eval(done.stderr.strip().splitlines()[-1]))
    # The outline is a polygon of the circle, and both average the same grid: within 0.3 %.
    np.testing.assert_allclose(ours, direct, rtol=3e-3, atol=1e-6)


@needs_solver
def test_python_runs_the_same_bands(tmp_path):
    d = dx.Design.read(RODS)
    r = d.bands(str(tmp_path / "py"), resolution=16)
    assert [g["bands"] for g in r["gaps"]][0] == (1, 2)
    assert r["gaps"][0]["low"] == pytest.approx(0.3241, rel=5e-3)
    assert r["unit"] == "a/λ" and os.path.exists(r["index"])
    assert sorted(os.path.basename(f) for f in r["files"]) == [
        "py_bandsep_TM.dat", "py_eigs_TM.dat", "py_gaps2.dat"]


REFUSED = [
    (["pbg_measure_width=1"], "pbg_measure_width"),
    (["pbg_sim_tool=PBG_SIM_FDTD", "pbg_measure_vg=1"], "pbg_measure_vg"),
    (["pbg_lattice=PBG_LAYOUT_FCC"], "pbg_lattice = 7"),
    (["pbg_kpath=PBG_KPATH_FILE"], "pbg_kpath = 2"),
    (["pbg_lattice_a=0"], "pbg_lattice_a"),
]


@pytest.mark.parametrize("assignments,named", REFUSED, ids=[r[1] for r in REFUSED])
def test_a_run_the_solvers_cannot_do_is_refused_with_nothing_written(tmp_path, assignments,
                                                                     named):
    done = bands(RODS, "run", *assignments, cwd=tmp_path)
    assert done.returncode == 1
    assert named in done.stderr
    assert os.listdir(tmp_path) == []


@needs_solver
def test_frequency_units_convert_with_the_lattice_constant(tmp_path):
    design = example("crystal1d.ind")
    a = dx.Design.read(design).evaluate("pbg_lattice_a")
    c = 2.99792458e14  # µm/s
    scales = {"PBG_FREQ_NUAOVERC": 1, "PBG_FREQ_NUOVERC": 1 / a, "PBG_FREQ_K0": 2 * np.pi / a,
              "PBG_FREQ_K0A": 2 * np.pi, "PBG_FREQ_NU": c / a, "PBG_FREQ_OMEGA": 2 * np.pi * c / a}
    base = None
    for unit, scale in scales.items():
        run_ok(design, unit, "pbg_freq_units=" + unit, "pbg_estnum_kpts=3", "--resolution", "16",
               cwd=tmp_path)
        got = read_all(unit, tmp_path)
        eigs = got[(2003, "0")][1] / scale
        gaps = got[(2002, "2")][1][:, 4:6] / scale
        if base is None:
            base = eigs, gaps
        # The solver converges to 1e-7 from a random start: runs differ in the eighth digit.
        np.testing.assert_allclose(eigs, base[0], rtol=1e-6, atol=1e-9, err_msg=unit)
        np.testing.assert_allclose(gaps, base[1], rtol=1e-6, err_msg=unit)
