"""FDTD runs on Meep: a dipole's emission beside an electric wall against the image-source
closed form, the example's spectra read back through their descriptors and drawn, and designs
the run cannot express refused with nothing written."""
import os
import subprocess

import numpy as np
import pytest

import dataindexbx as dx
from conftest import SOURCE, cli_program, example

WALL = os.path.join(SOURCE, "tests", "fixtures", "fdtd", "wall.ind")
GUIDE = os.path.join(SOURCE, "tests", "fixtures", "fdtd", "guide.ind")


def solver_python():
    return os.environ.get("DATAINDEXBX_PYTHON") or (
        "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3")


def _missing_solver():
    done = subprocess.run([solver_python(), "-c", "import meep"], capture_output=True, text=True)
    if done.returncode == 0:
        return None
    return "meep is missing for %s (Debian: python3-meep python3-h5py)" % solver_python()


MISSING = _missing_solver()
needs_solver = pytest.mark.skipif(MISSING is not None, reason=MISSING or "")


def fdtd(design, prefix, *args, cwd):
    return subprocess.run([cli_program(), "fdtd", design, "--prefix", prefix, *args],
                          capture_output=True, text=True, cwd=cwd)


def read_all(prefix, cwd):
    """Every entry of the run's index read through its descriptor: {fname: (x, y)}."""
    old = os.getcwd()
    os.chdir(cwd)
    try:
        out = {}
        for e in dx.describe(prefix):
            t = dx.read_result(e)
            out[e["fname"]] = (np.asarray(t["x"]), np.asarray(list(t["curves"].values())[0]))
        return out
    finally:
        os.chdir(old)


def bessel_j0(u):
    """J0(u) = (1/pi) * integral over [0, pi] of cos(u sin t) dt, by the midpoint rule (its
    error falls faster than any power of the step for this periodic integrand)."""
    t = (np.arange(4000) + 0.5) * np.pi / 4000
    return np.cos(np.outer(u, np.sin(t))).mean(axis=1)


def test_bessel_j0_has_its_known_values():
    # Zeros and a tabulated value of J0 (Abramowitz and Stegun, table 9.1 and 9.5).
    np.testing.assert_allclose(bessel_j0(np.array([2.404825557695773, 5.520078110286311])), 0,
                               atol=1e-12)
    assert bessel_j0(np.array([1.0]))[0] == pytest.approx(0.7651976865579666, abs=1e-12)


@needs_solver
def test_dipole_beside_an_electric_wall_emits_one_minus_j0_of_2kd(tmp_path):
    # A current along y at d = 1 µm from the wall (x = -3): the image dipole, of opposite sign
    # at 2d, gives P/P0 = 1 - J0(2kd) in 2D.
    done = fdtd(WALL, "wall", cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.startswith("cell x -3 to 3, z 0 to 6 µm, 20 points per µm")
    (f, rate), = read_all("wall", tmp_path).values()
    two_kd = 2 * (2 * np.pi * f) * 1.0
    band = (two_kd >= 2) & (two_kd <= 12)
    assert band.sum() > 50
    np.testing.assert_allclose(rate[band], 1 - bessel_j0(two_kd[band]), rtol=0.03)


@needs_solver
def test_a_mode_launched_into_a_straight_guide_reaches_the_second_monitor_undiminished(tmp_path):
    # n = 3.4, 0.5 µm wide in n = 1.44, the library's mode profile as a line source; the power
    # sets are the monitors at z = 4 and z = 9 over the same reference, so their ratio is the
    # transmission, 1 for a lossless guide.
    done = fdtd(GUIDE, "guide", cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    got = read_all("guide", tmp_path)
    f, launched = got["guide_serate_power_0.dat"]
    _, transmitted = got["guide_serate_power_1.dat"]
    # Where the pulse carries its power: 1/1.7 µm +- a quarter of its width 0.1.
    band = np.abs(f - 1 / 1.7) <= 0.025
    assert band.sum() > 40 and np.all(launched[band] > 0)
    np.testing.assert_allclose(transmitted[band] / launched[band], 1, rtol=0.02)


@needs_solver
def test_the_example_writes_three_different_power_sets_that_read_back_and_draw(tmp_path):
    done = fdtd(example("serate.ind"), "run", cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    got = read_all("run", tmp_path)
    assert sorted(got) == ["run_serate_current.dat", "run_serate_power_0.dat",
                           "run_serate_power_1.dat", "run_serate_power_2.dat"]
    for name, (f, y) in got.items():
        assert len(f) == 100 and np.isfinite(y).all(), name
        np.testing.assert_allclose(f, got["run_serate_current.dat"][0])
    # The dipole (z = 2.5) sends power both ways along the guide and sideways: every set
    # catches some of it, and no two sets catch the same.
    sets = [got["run_serate_power_%d.dat" % i][1] for i in range(3)]
    assert all(np.mean(s) > 0.01 for s in sets)
    for a in range(3):
        for b in range(a):
            assert np.max(np.abs(sets[a] - sets[b])) > 0.05 * np.max(np.abs(sets[b]))
    # The total line (8 µm wide, across the whole domain) catches more than the left one.
    assert np.mean(sets[2]) > np.mean(sets[0])

    page = subprocess.run([cli_program(), "browse", "run", "-o", "site"], cwd=tmp_path,
                          capture_output=True, text=True)
    assert page.returncode == 0, page.stdout + page.stderr
    html = (tmp_path / "site" / "index.html").read_text()
    assert "Missing" not in html and html.count("<svg") >= 4


@needs_solver
def test_python_runs_the_same_fdtd(tmp_path):
    r = dx.Design.read(WALL).fdtd(str(tmp_path / "py"), resolution=10)
    assert r["cell"].startswith("cell x -3 to 3, z 0 to 6 µm, 10 points per µm")
    assert [os.path.basename(f) for f in r["files"]] == ["py_serate_current.dat"]
    assert os.path.exists(r["index"])


REFUSED = [
    (["fdtd_bc_left=FDTD_BC_SYMMETRIC"], "fdtd_bc_left = FDTD_BC_SYMMETRIC"),
    (["fdtd_bc_z=FDTD_BC_PERIODIC"], "fdtd_bc_left: an electric wall cannot go with periodic"),
    (["fdtd_bc_right=FDTD_BC_PERIODIC"], "a periodic side needs a periodic opposite side"),
    (["fdtd_time_step=0.04"], "fdtd_time_step = 0.04 µm is a Courant factor of 0.8"),
    (["launch_position=5"], "(launch_position, launch_position_z) lies outside the cell"),
    (["fdtd_excitation_spatial=0", "launch_angle=10"], "launch_angle = 10"),
    (["serate_tmode=0"], "serate_tmode = 0"),
    (["dimension=3", "height=1"], "dimension = 3"),
]


@pytest.mark.parametrize("assignments,named", REFUSED, ids=[r[1].split()[0] for r in REFUSED])
def test_a_design_the_run_cannot_express_is_refused_with_nothing_written(tmp_path, assignments,
                                                                        named):
    done = fdtd(WALL, "run", *assignments, cwd=tmp_path)
    assert done.returncode == 1
    assert named in done.stderr
    assert os.listdir(tmp_path) == []
