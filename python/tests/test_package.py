"""The package as shipped: its stubs name what the module has, and `cmake --install` puts it where
the prefix's Python finds it, loading the installed library."""
import ast
import os
import subprocess
import sys
import textwrap

import pytest

import dataindexbx as dx
from conftest import example

PACKAGE = os.path.dirname(dx.__file__)


def public(names):
    return {n for n in names if not n.startswith("_") or n in ("__version__", "_repr_svg_")}


def stub_names():
    """{scope: names} the stub declares: "" for the module, a class name for its members."""
    tree = ast.parse(open(os.path.join(PACKAGE, "__init__.pyi")).read())
    scopes = {"": set()}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            scopes[""].add(node.name)
        elif isinstance(node, ast.AnnAssign):
            scopes[""].add(node.target.id)
        if isinstance(node, ast.ClassDef):
            scopes[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)} | {
                n.target.id for n in node.body if isinstance(n, ast.AnnAssign)}
    return scopes


def test_stubs_name_what_the_module_has():
    scopes = stub_names()
    assert public(scopes[""]) == public(dx.__all__) | {"__version__"}
    assert set(dx.__all__) <= set(dir(dx))
    for cls in ("Design", "Component"):
        members = public(n for n in vars(getattr(dx, cls)) if n != "__init__")
        assert public(scopes[cls]) == members, cls
    assert os.path.exists(os.path.join(PACKAGE, "py.typed"))


def test_installed_package_imports(tmp_path):
    build = os.environ.get("DIBX_BUILD_DIR")
    site_dir = os.environ.get("DIBX_PYTHON_INSTALL_DIR")
    if not build or not site_dir:
        pytest.skip("DIBX_BUILD_DIR and DIBX_PYTHON_INSTALL_DIR are set by CTest")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], check=True,
                   capture_output=True)
    site_packages = prefix / site_dir
    for name in ("__init__.py", "__init__.pyi", "py.typed"):
        assert (site_packages / "dataindexbx" / name).exists(), name
    # A fresh interpreter, no PYTHONPATH, another working directory: only the site directory.
    script = textwrap.dedent("""
        import site, sys
        site.addsitedir(sys.argv[1])
        import dataindexbx as dx
        d = dx.Design.read(sys.argv[2])
        print(dx.__file__, dx.__version__, len(d.outlines()))
    """)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    done = subprocess.run([sys.executable, "-c", script, str(site_packages), example("layout.ind")],
                          capture_output=True, text=True, env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    where, version, count = done.stdout.split()
    assert where.startswith(str(site_packages)) and version == dx.__version__
    assert int(count) == len(dx.Design.read(example("layout.ind")).outlines())
