"""Read, resolve, draw, export and index dataindexbx designs from Python.

    import dataindexbx as dx
    d = dx.Design.read("layout.ind", symbols={"width": 2.5})
    d.outlines()            # {component number: float64 array of (x, z) rows}
    d.write_gds("layout.gds")

Calls into the library are serialised and run without the GIL. A call that fails raises
Error (DesignError, with file and line, for a design that cannot be read, resolved or
evaluated); the library's other messages become warnings of category LibraryWarning. Nothing
is printed. A Design pickles as its text, symbol assignments and directory, so it can be sent
to other processes (concurrent.futures, dask).
"""

from . import _dataindexbx

__all__ = [
    "Component",
    "Design",
    "DesignError",
    "Error",
    "LibraryWarning",
    "__version__",
    "describe",
    "evaluate",
    "read_result",
]


class Error(Exception):
    """A call into the library failed; the text is the library's own message."""


class DesignError(Error):
    """A design could not be read, resolved or evaluated.

    `file` and `line` say where, or are None when the library did not say.
    """

    def __init__(self, message, file=None, line=None):
        super().__init__(message)
        self.file = file
        self.line = line

    def __reduce__(self):
        # Crosses process boundaries (concurrent.futures, dask) with its file and line.
        return (type(self), (self.args[0] if self.args else "", self.file, self.line))


class LibraryWarning(UserWarning):
    """A message of the library from a call that did not fail (a value corrected, a file
    skipped)."""


_dataindexbx._set_classes(Error, DesignError, LibraryWarning)

__version__ = _dataindexbx.version()
Design = _dataindexbx.Design
Component = _dataindexbx.Component
evaluate = _dataindexbx.evaluate
describe = _dataindexbx.describe
read_result = _dataindexbx.read_result

