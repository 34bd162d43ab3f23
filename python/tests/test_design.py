"""Every name of the module on the shipped designs, against what the command line prints for the
same design: numbers compare exactly (the command line prints them in their shortest exact
form), pictures, GDSII streams and written designs byte for byte."""
import os
import re

import numpy as np
import pytest

import dataindexbx as dx
from conftest import cli, cli_ok, example, example_results, numbers


def parse_outlines(text):
    """{number: (type, (k, 2) array)} of `dataindexbx outline`."""
    out = {}
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        _, number, kind, count = lines[i].split()
        count = int(count)
        points = np.array([numbers(l) for l in lines[i + 1:i + 1 + count]], dtype=float)
        out[int(number)] = (kind, points.reshape(count, 2))
        i += 1 + count
    return out


def parse_pairs(text):
    """[(name, value)] of lines 'name value'."""
    return [(name, float(value)) for name, value in (l.split() for l in text.splitlines())]


def test_version_is_the_projects():
    assert re.fullmatch(r"\d+\.\d+\.\d+", dx.__version__)
    assert dx.__version__ == os.environ.get("DIBX_VERSION", dx.__version__)


def test_read_as_check(design_path):
    d = dx.Design.read(design_path)
    head, extent = cli("check", design_path).splitlines()[:2]
    assert len(d) == int(re.search(r"(\d+) components", head).group(1))
    assert d.extent == tuple(numbers(extent.split(None, 1)[1]))
    # The same design from its text, found beside the file, is the same design.
    with open(design_path, "rb") as f:
        again = dx.Design.from_text(f.read(), directory=os.path.dirname(design_path))
    assert again.extent == d.extent and len(again) == len(d)


def test_components_as_layout(design_path):
    d = dx.Design.read(design_path)
    rows = cli("layout", design_path).splitlines()
    assert len(d.components) == len(rows) == len(d)
    for c, row in zip(d.components, rows):
        words = row.split()
        assert (c.number, c.type) == (int(words[0]), words[1])
        assert c.begin == tuple(map(float, words[3:6]))
        assert c.end == tuple(map(float, words[7:10]))
        box = words.index("box")
        assert c.box == tuple(map(float, words[box + 1:box + 5]))
        assert isinstance(c.name, str) and isinstance(c.layer, int)


def test_names_and_layers():
    d = dx.Design.read(example("layout.ind"))
    first = d.components[0]
    assert (first.number, first.name) == (1, "input")
    assert repr(first) == "<Component 1 segment input>"


@pytest.mark.parametrize("window", [None, (-5, 5, 40, 120)], ids=["extent", "window"])
def test_outlines_point_for_point(design_path, window):
    d = dx.Design.read(design_path)
    args = ["--window", *map(str, window)] if window else []
    expected = parse_outlines(cli("outline", design_path, *args))
    got = d.outlines(window)
    assert set(got) == {n for n, (_, p) in expected.items() if len(p)}
    for n, (_, points) in expected.items():
        one = d.outline(n, window)
        assert one.dtype == np.float64 and one.shape == points.shape
        assert np.array_equal(one, points), "component %d" % n
        if n in got:
            assert np.array_equal(got[n], points)


def test_probe_rows(design_path):
    d = dx.Design.read(design_path)
    names = ["x", "y", "angle", "width", "widfn", "perp", "height", "delta", "alpha"]
    for c in d.components[:6]:
        zs = np.linspace(c.box[2], c.box[3], 5)
        rows = cli("probe", design_path, "--component", str(c.number), "--", *map(repr, zs))
        expected = np.array([numbers(" ".join(r.split()[:10])) for r in rows.splitlines()])
        got = d.probe(c.number, zs)
        assert sorted(got) == sorted(names)
        assert np.array_equal(expected[:, 0], zs)
        for k, name in enumerate(names, start=1):
            assert np.array_equal(got[name], expected[:, k]), (c.number, name)
        # One z gives arrays of its shape (a number: 0-d).
        single = d.probe(c.number, zs[2])
        assert all(single[name].shape == () and single[name] == got[name][2] for name in names)


def test_run_parameters_as_estimate(design_path):
    d = dx.Design.read(design_path)
    if not cli_ok("estimate", design_path):
        with pytest.raises(dx.Error):
            d.run_parameters()
        return
    assert list(d.run_parameters().items()) == parse_pairs(cli("estimate", design_path))


@pytest.mark.parametrize("grid", [(100, 1, 200), (64, 32, 16), (0, 0, 0)])
def test_memory_estimate(design_path, grid):
    d = dx.Design.read(design_path)
    # The FDTD simulator's estimate, in the design's dimension.
    args = ["estimate", design_path, "--memory", *map(str, grid), "--tool", "1"]
    if not cli_ok(*args):
        with pytest.raises(dx.Error):
            d.memory_mb(*grid)
        return
    assert d.memory_mb(*grid) == dict(parse_pairs(cli(*args)))["memory_mb"]


@pytest.mark.parametrize("z", [0.0, 0.25])
def test_launch_field(design_path, z):
    if not cli_ok("launch", design_path, "--x", "-3", "3", "2", "--z", str(z)):
        pytest.skip("the design has no launch field the command line computes")
    rows = np.array([numbers(l) for l in cli("launch", design_path, "--x", "-4", "4", "41",
                                             "--z", repr(z)).splitlines()])
    field = dx.Design.read(design_path).launch_field(rows[:, 0], z)
    assert field.dtype == np.complex128 and field.shape == (41,)
    assert np.array_equal(field.real, rows[:, 1]) and np.array_equal(field.imag, rows[:, 2])


def test_symbols_and_expressions(design_path):
    d = dx.Design.read(design_path)
    symbols = d.symbols
    assert symbols and all(isinstance(v, float) for v in symbols.values())
    names = sorted(symbols)
    values = [float(v) for v in cli("eval", "--design", design_path, "--", *names).split()]
    assert [symbols[n] for n in names] == values
    assert d.evaluate(names[0] + "*2") == 2 * symbols[names[0]]


@pytest.mark.parametrize("text, symbols, value", [
    ("1+2*3", None, 7.0),
    ("a*b", {"a": 3, "b": 0.5}, 1.5),
    ("a", {"a": "2+3"}, 5.0),                # a text is read by the evaluator
    ("b", [("a", 4), ("b", "a/2")], 2.0),     # pairs, applied in order
    ("x", {"x": np.float32(0.25)}, 0.25),
])
def test_evaluate(text, symbols, value):
    assert dx.evaluate(text, symbols) == value
    assert dx.evaluate(text=text, symbols=symbols) == value


def test_evaluate_as_eval():
    expected = [float(v) for v in cli("eval", "a=3", "--", "sin(30)*a", "sqrt(a)").split()]
    assert [dx.evaluate(t, {"a": 3}) for t in ("sin(30)*a", "sqrt(a)")] == expected


def test_assignments_apply_after_the_designs_symbols():
    path = example("layout.ind")
    d = dx.Design.read(path, symbols={"width": 3.5})
    assert d.symbols["width"] == 3.5
    plain = parse_outlines(cli("outline", path, "width=3.5"))
    assert np.array_equal(d.outline(1), plain[1][1])


def test_picture_as_render(tmp_path):
    path = example("layout.ind")
    d = dx.Design.read(path)
    cli("render", path, "-o", str(tmp_path / "a.svg"))
    assert d.to_svg() == (tmp_path / "a.svg").read_text()
    assert d._repr_svg_() == d.to_svg()
    cli("render", path, "-o", str(tmp_path / "b.svg"), "--window", "-20", "20", "0", "300",
        "--width", "400")
    assert d.to_svg(window=(-20, 20, 0, 300), width=400) == (tmp_path / "b.svg").read_text()


@pytest.mark.parametrize("options, args", [
    ({}, []),
    ({"unit": 1e-3, "precision": 1e-6, "cell": "CHIP"},
     ["--unit", "1e-3", "--precision", "1e-6", "--cell", "CHIP"]),
])
def test_gds_as_the_program(tmp_path, options, args):
    path = example("layout.ind")
    cli("gds", path, "-o", str(tmp_path / "cli.gds"), *args)
    dx.Design.read(path).write_gds(tmp_path / "py.gds", **options)
    assert (tmp_path / "py.gds").read_bytes() == (tmp_path / "cli.gds").read_bytes()


def test_gds_replaces_the_file_whole(tmp_path):
    target = tmp_path / "out.gds"
    target.write_bytes(b"old")
    os.chmod(target, 0o640)
    dx.Design.read(example("layout.ind")).write_gds(str(target))
    assert target.read_bytes()[:4] != b"old" and os.stat(target).st_mode & 0o777 == 0o640
    assert os.listdir(tmp_path) == ["out.gds"]  # no temporary left
    with pytest.raises(dx.Error):
        dx.Design.read(example("layout.ind")).write_gds(tmp_path / "no" / "such" / "dir.gds")


def test_write_as_the_program(tmp_path, design_path):
    cli("write", design_path, str(tmp_path / "cli.ind"))
    dx.Design.read(design_path).write(tmp_path / "py.ind")
    assert (tmp_path / "py.ind").read_bytes() == (tmp_path / "cli.ind").read_bytes()


@pytest.mark.parametrize("name, family", [
    ("band.ind", None), ("serate.ind", None), ("qscout.ind", "qscout"), ("band.ind", "band"),
])
def test_index_and_describe(tmp_path, name, family):
    path = example(name)
    args = ["--family", family] if family else []
    for side in ("cli", "py"):
        (tmp_path / side).mkdir()
    wrote = cli("index", path, "--prefix", str(tmp_path / "cli" / "run"), *args)
    count = dx.Design.read(path).build_index(str(tmp_path / "py" / "run"), family)
    assert count == int(re.search(r"\((\d+) entries\)", wrote).group(1))
    entries = dx.describe(tmp_path / "py" / "run")
    assert len(entries) == count
    # The same descriptors as the program's, but for the directory they name.
    expected = cli("describe", str(tmp_path / "cli" / "run")).splitlines()
    assert [e["descriptor"].replace(str(tmp_path / "py"), "D").rstrip() for e in entries] == \
           [line.replace(str(tmp_path / "cli"), "D").rstrip() for line in expected]
    for e in entries:
        assert isinstance(e["code"], int) and isinstance(e["info"], str)
        assert e["fname"] and e["fname"] in e["descriptor"]
        assert e["ext"] and e["fname"].endswith(e["ext"])
        assert set(e["cols"]) <= {"X", "Y", "Y+"}
        assert "wnames=" not in e["descriptor"] or e["wnames"] or e["names_from_format"]
        assert e["header"]["skip"] == ("header=[skip" in e["descriptor"])
        # Every other key=value word of the descriptor is there as its text.
        for key, value in re.findall(r"(?:^| )(num_cols|num_rows|poln|set|index)=(\S+)",
                                     e["descriptor"]):
            assert e[key] == value


def test_read_result_as_the_files_hold(tmp_path):
    """Every result file of an example run against the file itself: its rows of numbers, the
    abscissa in the column the roles name and the curves in the others, in order."""
    prefix = str(tmp_path / "crystal")
    crystal = example("crystal1d.ind")
    cli("index", "--prefix", prefix, crystal, "pbg_polarization=2", "pbg_meas_filter=1")
    example_results(crystal, prefix)
    entries = dx.describe(prefix)
    assert len(entries) == 10
    for e in entries:
        with open(e["fname"]) as f:
            rows = np.array([numbers(l) for l in f if re.match(r"\s*[-+.\d]", l)], dtype=float)
        got = dx.read_result(e)
        if "X" in e["cols"]:
            x = e["cols"].index("X")
            assert got["x_name"] == e["xnames"][0]
            np.testing.assert_array_equal(got["x"], rows[:, x])
            rows = np.delete(rows, x, axis=1)
        else:
            assert got["x_name"] == "row"
            np.testing.assert_array_equal(got["x"], np.arange(1, len(rows) + 1))
        curves = list(got["curves"].values())
        assert len(curves) == rows.shape[1], e["descriptor"]
        for k, values in enumerate(curves):
            np.testing.assert_array_equal(values, rows[:, k])
        assert list(dx.read_result(e["descriptor"])["curves"]) == list(got["curves"])
    # A name the descriptor gives twice keeps both curves.
    twice = tmp_path / "twice.dat"
    twice.write_text("1 2 3\n4 5 6\n")
    got = dx.read_result("ft=1 ext=.dat fname=%s cols=[X,Y+] xnames=['z'] wnames=['a','a']" % twice)
    assert list(got["curves"]) == ["a", "a (2)"]
    np.testing.assert_array_equal(got["curves"]["a (2)"], [3, 6])
    os.remove(entries[0]["fname"])
    with pytest.raises(dx.Error, match=re.escape(entries[0]["fname"])):
        dx.read_result(entries[0])
    with pytest.raises(dx.Error):
        dx.read_result("ft=-1 the run stopped early")
    with pytest.raises(TypeError):
        dx.read_result({"code": 1})


def test_describe_of_no_index_raises(tmp_path):
    with pytest.raises(dx.Error):
        dx.describe(tmp_path / "missing")
