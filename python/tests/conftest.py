"""Shared by the module's tests: the shipped designs and the command-line program that gives
the values the module must reproduce."""
import glob
import os
import subprocess

import pytest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples")


def design_files():
    """Every shipped design the command line reads without complaint."""
    files = sorted(glob.glob(os.path.join(EXAMPLES, "*.ind")))
    files += sorted(glob.glob(os.path.join(SOURCE, "tests", "fixtures", "*", "*.ind")))
    return [f for f in files if cli_ok("check", f)]


def example(name):
    return os.path.join(EXAMPLES, name)


def cli_program():
    """The command-line program: DIBX_CLI (as CTest sets it), else the one in build/."""
    program = os.environ.get("DIBX_CLI") or os.path.join(SOURCE, "build", "dataindexbx")
    if not os.access(program, os.X_OK):
        pytest.exit("no command-line program: set DIBX_CLI", returncode=1)
    return program


def example_results(design, prefix):
    """Writes the result files of the run indexed at `prefix` from the crystal in `design`."""
    program = os.environ.get("DIBX_EXAMPLE_RESULTS") or os.path.join(SOURCE, "build",
                                                                     "dibx_example_results")
    subprocess.run([program, "--design", design, prefix], check=True, capture_output=True)


def cli_ok(*args):
    return subprocess.run([cli_program(), *args], capture_output=True).returncode == 0


def cli(*args, cwd=None):
    """What the command line prints for `args` (which must succeed)."""
    done = subprocess.run([cli_program(), *args], capture_output=True, text=True, cwd=cwd)
    assert done.returncode == 0, "dataindexbx %s: %s%s" % (" ".join(args), done.stdout, done.stderr)
    return done.stdout


def numbers(line):
    return [float(w) for w in line.split()]


def pytest_generate_tests(metafunc):
    # `design_path` runs a test on every shipped design.
    if "design_path" in metafunc.fixturenames:
        files = design_files()
        metafunc.parametrize("design_path", files,
                             ids=[os.path.relpath(f, SOURCE) for f in files])


@pytest.fixture(autouse=True)
def nothing_printed(capfd):
    """The library prints nothing through the module, whatever a test does."""
    yield
    out, err = capfd.readouterr()
    assert (out, err) == ("", ""), "printed by the library"
