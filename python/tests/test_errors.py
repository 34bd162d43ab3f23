"""Failures raise the package's exceptions with the library's messages, with file and line for a
design; other messages are warnings; hostile input raises and never ends the interpreter."""
import os
import pickle
import subprocess
import sys
import textwrap
import warnings

import pytest

import dataindexbx as dx
from conftest import example


def program_output(*args, cwd=None):
    done = subprocess.run([os.environ.get("DIBX_CLI", "dataindexbx"), *args], capture_output=True,
                          text=True, cwd=cwd)
    return done.stdout + done.stderr


@pytest.mark.parametrize("text, line", [
    ("a = 1\nsegment 1\n\tbegin.x = undefined + 1\nend segment\n", 3),
    ("a = 1\nsegment 1\n\tbegin.x = 0\nbogus line here\n", 4),
    ("segment 1\n\tbegin.x = 0\n", None),  # ends inside a block
])
def test_design_errors_name_file_and_line(tmp_path, text, line):
    path = tmp_path / "broken.ind"
    path.write_text(text)
    with pytest.raises(dx.DesignError) as caught:
        dx.Design.read(path)
    e = caught.value
    assert isinstance(e, dx.Error)
    assert str(e) and str(e) in program_output("check", str(path))
    if line is not None:
        assert (e.file, e.line) == (str(path), line)
    # From text the same failure, at the same line.
    with pytest.raises(dx.DesignError) as again:
        dx.Design.from_text(text)
    assert again.value.line == e.line
    # It survives pickling (a worker's failure reaches its parent whole).
    copy = pickle.loads(pickle.dumps(e))
    assert (type(copy), str(copy), copy.file, copy.line) == (dx.DesignError, str(e), e.file, e.line)


def test_missing_file():
    with pytest.raises(dx.DesignError) as caught:
        dx.Design.read("/nonexistent/design.ind")
    assert "design.ind" in str(caught.value)


@pytest.mark.parametrize("text", ["1/0", "foo(", "2+", "sqrt(1"])
def test_expression_errors(text):
    with pytest.raises(dx.Error) as caught:
        dx.evaluate(text)
    assert str(caught.value)


@pytest.mark.parametrize("call, exception", [
    (lambda d: d.outline(0), dx.Error),
    (lambda d: d.outline(10_000), dx.Error),
    (lambda d: d.probe(99, 0.0), dx.Error),
    (lambda d: d.outline(1, window=(1, 2)), TypeError),
    (lambda d: d.to_svg(width=-1), ValueError),
    (lambda d: dx.evaluate("a", {"a": object()}), TypeError),
    (lambda d: dx.evaluate("a", {1: 2}), TypeError),
    (lambda d: d.write("/nonexistent/dir/out.ind"), dx.Error),
    (lambda d: d.write("a\0b"), ValueError),
])
def test_bad_arguments_raise(call, exception):
    d = dx.Design.read(example("layout.ind"))
    with pytest.raises(exception):
        call(d)


def test_messages_become_warnings(tmp_path):
    # Redefining a predefined constant: the library says so, and the design reads.
    path = tmp_path / "notes.ind"
    path.write_text("pi = 3\na = 1\n")
    with pytest.warns(dx.LibraryWarning) as caught:
        d = dx.Design.read(path)
    assert d.symbols["pi"] == 3
    notes = [w for w in caught if issubclass(w.category, dx.LibraryWarning)]
    assert len(notes) == 1 and "'pi' is a predefined constant" in str(notes[0].message)
    assert str(notes[0].message) in program_output("check", str(path))
    assert notes[0].filename == __file__  # attributed to the caller
    # Turned into errors, they raise.
    with warnings.catch_warnings():
        warnings.simplefilter("error", dx.LibraryWarning)
        with pytest.raises(dx.LibraryWarning):
            dx.Design.read(path)
    # A design without such messages warns nothing.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        dx.Design.read(example("layout.ind")).outlines()


# A child interpreter tries each hostile input and reports what happened: a crash, an exit or a
# hang of the library shows up as the child's failure, never as this process's.
CHILD = textwrap.dedent("""
    import sys, dataindexbx as dx
    kind, arg = sys.argv[1], sys.argv[2]
    try:
        if kind == "read":
            dx.Design.read(arg)
        elif kind == "text":
            dx.Design.from_text(open(arg, "rb").read())
        else:
            dx.evaluate(open(arg).read())
    except dx.Error as e:
        print("raised", type(e).__name__)
    else:
        print("no error")
""")


def hostile_inputs(tmp_path):
    garbage = tmp_path / "garbage.ind"
    garbage.write_bytes(bytes(range(256)) * 64 + b"\0\xff\xfe" * 1000)
    fifo = tmp_path / "fifo.ind"
    os.mkfifo(fifo)
    big = tmp_path / "big.ind"
    with open(big, "wb") as f:
        f.truncate(65 << 20)  # sparse, beyond what a design file may be
    nested = tmp_path / "nested.txt"
    nested.write_text("(" * 200000 + "1" + ")" * 200000)
    long_line = tmp_path / "long.ind"
    long_line.write_text("a = " + "1+" * 500000 + "1\n")
    unreadable = tmp_path / "unreadable.ind"
    unreadable.write_text("a = 1\n")
    os.chmod(unreadable, 0)
    return {
        "garbage": ("read", garbage), "garbage text": ("text", garbage),
        "directory": ("read", tmp_path), "fifo": ("read", fifo), "device": ("read", "/dev/zero"),
        "too big": ("read", big), "nested expression": ("evaluate", nested),
        "long line": ("read", long_line),
        "unreadable": ("read", unreadable),
    }


@pytest.mark.parametrize("name", [
    "garbage", "garbage text", "directory", "fifo", "device", "too big", "nested expression",
    "long line", "unreadable",
])
def test_hostile_input_raises(tmp_path, name):
    kind, arg = hostile_inputs(tmp_path)[name]
    if name == "unreadable" and os.geteuid() == 0:
        pytest.skip("root reads any file")
    done = subprocess.run([sys.executable, "-c", CHILD, kind, str(arg)], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stderr == ""
    if name == "long line":  # a long but valid design may read
        assert done.stdout.split()[0] in ("raised", "no")
    else:
        assert done.stdout.startswith("raised"), done.stdout
