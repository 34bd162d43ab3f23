"""The whole `dataindexbx bands` command against a bare plane-wave script computing the same bands.

    python3 bench/bands_bench.py CLI [ROUNDS]

The square lattice of rods (eps 8.9, r = 0.2a), TM, resolution 32, 8 bands, 16 k-points over
Γ-X-M-Γ. Both run as fresh processes (interpreter start and the solver's import included on
both sides), in alternating rounds; the medians and their ratio are printed. The command's
extra work is the design read, the cell's outlines, the engine's run description, the files
read back through their descriptors and the index.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RODS = os.path.join(HERE, "..", "tests", "fixtures", "bands", "rods.ind")
PYTHON = os.environ.get("DATAINDEXBX_PYTHON") or "/usr/bin/python3"

BARE = r"""
import math, sys, warnings
warnings.filterwarnings("ignore", category=UserWarning, module="numpy")
import meep as mp
from meep import mpb
mp.verbosity(0)
corners = [mp.Vector3(), mp.Vector3(0.5), mp.Vector3(0.5, 0.5), mp.Vector3()]
ms = mpb.ModeSolver(num_bands=8, k_points=mp.interpolate(4, corners),
                    geometry=[mp.Cylinder(0.2, material=mp.Medium(epsilon=8.9))],
                    geometry_lattice=mp.Lattice(size=mp.Vector3(1, 1)), resolution=32)
ms.run_tm()
with open(sys.argv[1], "w") as f:
    for k, row in zip(ms.k_points, ms.all_freqs):
        f.write(" ".join(repr(float(v)) for v in row) + "\n")
"""


def timed(args, cwd):
    started = time.perf_counter()
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def main(argv):
    cli = os.path.abspath(argv[1])
    rounds = int(argv[2]) if len(argv) > 2 else 5
    if subprocess.run([PYTHON, "-c", "import meep.mpb"], capture_output=True).returncode:
        print("no meep for %s: no band benchmark" % PYTHON)
        return 0
    ours, bare = [], []
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "bare.py")
        with open(script, "w") as f:
            f.write(BARE)
        command = [cli, "bands", RODS, "--prefix", "rods", "--resolution", "32",
                   "pbg_num_bands=8", "pbg_estnum_kpts=16"]
        for r in range(rounds):
            # Alternate which side goes first, so that neither always meets a warm cache.
            pair = [(ours, command), (bare, [PYTHON, script, "bare.dat"])]
            for times, args in pair if r % 2 == 0 else reversed(pair):
                times.append(timed(args, work))
    a, b = statistics.median(ours), statistics.median(bare)
    print("bands command  %.3f s (min %.3f, max %.3f)" % (a, min(ours), max(ours)))
    print("bare MPB       %.3f s (min %.3f, max %.3f)" % (b, min(bare), max(bare)))
    print("ratio          %.3fx (target 1.2x)" % (a / b))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
