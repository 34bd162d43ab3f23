# Type stubs of the dataindexbx package (lengths in micrometres: x across, y up, z along).
import os
from typing import Any, Mapping, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# Symbol assignments: name to a number or a text the evaluator reads, applied in order.
_Symbols = Union[Mapping[str, Union[float, str]], Sequence[Tuple[str, Union[float, str]]], None]
# (xmin, xmax, zmin, zmax)
_Box = Tuple[float, float, float, float]
_Window = Union[Sequence[float], None]
_Z = Union[float, npt.ArrayLike]

class Error(Exception):
    """A call into the library failed; the text is the library's own message."""

class DesignError(Error):
    """A design could not be read, resolved or evaluated (file and line None when unknown)."""
    file: str | None
    line: int | None
    def __init__(self, message: str, file: str | None = ..., line: int | None = ...) -> None: ...

class LibraryWarning(UserWarning):
    """A message of the library from a call that did not fail."""

def evaluate(text: str, symbols: _Symbols = None) -> float:
    """The value of an expression of the design language with `symbols` defined."""

def describe(prefix: _Path) -> list[dict[str, object]]:
    """Every entry of `prefix.dataindex`: code, info, descriptor and its fields parsed (ft,
    message, ext, fname, comp, idcode, prefix, cols, xnames, wnames, names_from_format,
    header {"skip", "data"} and every other key=value word as text)."""

def read_result(entry: dict[str, object] | str) -> dict[str, object]:
    """The result file an entry of describe() (or a descriptor text) names, read as its
    descriptor says: {"x_name": str, "x": float64 array, "curves": {name: float64 array}}, the
    curves in the file's order (a name met again gets " (2)", " (3)"...). Raises Error naming
    the file and line when the file is missing or does not match its descriptor."""

class Component:
    @property
    def number(self) -> int: ...
    @property
    def type(self) -> str:
        """"segment", "polygon", "lens", "mark", "time_monitor" or "simulation_region"."""
    @property
    def name(self) -> str: ...
    @property
    def begin(self) -> Tuple[float, float, float]:
        """(x, y, z)"""
    @property
    def end(self) -> Tuple[float, float, float]: ...
    @property
    def box(self) -> _Box:
        """(xmin, xmax, zmin, zmax), widths included."""
    @property
    def layer(self) -> int: ...

class Design:
    @staticmethod
    def read(path: _Path, symbols: _Symbols = None) -> Design:
        """Reads and resolves a design file as `dataindexbx check` does."""
    @staticmethod
    def from_text(text: Union[str, bytes], symbols: _Symbols = None,
                  directory: _Path | None = None) -> Design:
        """The same for a design's text; referenced designs are looked up in `directory`."""
    @property
    def symbols(self) -> dict[str, float]: ...
    def evaluate(self, text: str) -> float: ...
    def __len__(self) -> int: ...
    @property
    def components(self) -> list[Component]: ...
    @property
    def extent(self) -> _Box: ...
    def outline(self, n: int, window: _Window = None) -> npt.NDArray[np.float64]:
        """Component n's outline, shape (k, 2): columns x and z (k = 0 outside the window)."""
    def outlines(self, window: _Window = None) -> dict[int, npt.NDArray[np.float64]]: ...
    def probe(self, n: int, z: _Z) -> dict[str, npt.NDArray[np.float64]]:
        """x, y, angle, width, widfn, perp, height, delta, alpha at each z (arrays of z's shape)."""
    def write(self, path: _Path) -> None: ...
    def to_svg(self, window: _Window = None, width: int | None = None) -> str: ...
    def _repr_svg_(self) -> str: ...
    def write_gds(self, path: _Path, unit: float = 1e-6, precision: float = 1e-9,
                  cell: str = "TOP") -> None: ...
    def run_parameters(self) -> dict[str, float]: ...
    def memory_mb(self, nx: int, ny: int, nz: int) -> float: ...
    def launch_field(self, x: npt.ArrayLike, z: float = 0.0) -> npt.NDArray[np.complex128]: ...
    def build_index(self, prefix: _Path, family: str | None = None) -> int: ...
    def bands(self, prefix: _Path, resolution: int | None = None) -> dict[str, Any]:
        """Computes the band structure of the design's unit cell (plane waves or FDTD, as
        pbg_sim_tool says) in a child process, writes every file the band index records and
        then `prefix.dataindex`, as `dataindexbx bands` does. Returns {"files": [paths],
        "gaps": [{"polarization", "parity", "bands", "low", "high", "ratio"}], "index": path,
        "unit": frequency unit}. Raises Error naming the symbol for a design the solvers
        cannot express, and for a failed run (nothing is then replaced)."""
        ...
    def fdtd(self, prefix: _Path, resolution: int | None = None) -> dict[str, Any]:
        """Simulates the 2D design by FDTD (Meep) in a child process, writes every
        spontaneous-emission file the index records and then `prefix.dataindex`, as
        `dataindexbx fdtd` does. Returns {"files": [paths], "index": path, "cell": text}.
        Raises Error naming the key for a design the run cannot express, and for a failed run
        (nothing is then replaced)."""
        ...
