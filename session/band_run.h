// Band-structure runs: a design's unit cell solved by plane waves or by FDTD in a child
// program, every file the band index records written, then the index itself, as the suite's
// band program does after a run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit.h"

namespace dibx {

struct BandRunOptions {
  int resolution = 0;  // grid points per lattice constant; 0: the design's pbg_resolution (32)
  // The interpreter that runs the engine; empty: $DATAINDEXBX_PYTHON, else /usr/bin/python3
  // when it exists, else python3 on PATH.
  std::string python;
  // The engine program; empty: $DATAINDEXBX_ENGINES/bands.py, else engines/bands.py beside
  // this program (a build tree), else ../libexec/dataindexbx/engines/bands.py from it (an
  // installed tree), else the one installed with the library.
  std::string engine;
  bool progress = true;  // the engine prints a progress line every few seconds on stderr
};

// One open gap of the gaps table, frequencies in the run's unit.
struct BandGap {
  int polarization = 0;  // 0 TE, 1 TM, 3 every band together
  int parity = 0;        // slabs: 1 even, -1 odd about the mid-plane; else 0
  int low_band = 0;      // the gap lies between this band and the next
  double low = 0, high = 0;
  double ratio = 0;  // width over mid-gap frequency
};

struct BandRunReport {
  std::vector<std::string> files;  // the result files written, in index order
  std::vector<BandGap> gaps;
  std::string index_path;      // "<prefix>.dataindex"
  std::string frequency_unit;  // "a/λ", "1/µm", "Hz", "rad/s" or "" (k0 a)
};

// One band run in three steps, so that a host can leave its lock while the solver runs:
// prepare and commit need the design current (as a design session leaves it); solve touches
// no library state. Each returns an empty text on success, else the reason; the work folder
// goes with the object.
class BandRun {
 public:
  BandRun();
  ~BandRun();
  BandRun(const BandRun&) = delete;
  BandRun& operator=(const BandRun&) = delete;

  // Reads the run's settings and the cell, refuses what the solvers cannot express, and lays
  // out the work folder with the files the band index records for `prefix`.
  std::string prepare(Circuit& design, const std::string& prefix, const BandRunOptions& options);
  // Runs the engine as a child program, within MAX_SOLVER_SECONDS.
  std::string solve();
  // Reads every file back through its descriptor, then replaces the results and the index.
  std::string commit(Circuit& design, BandRunReport& report);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs the band solver the design names (pbg_sim_tool) on its unit cell, writes every file
// `build_band_index` records for `prefix` (each one checked against its descriptor first, then
// replaced atomically), and then the index. `design` must be the current design and the
// geometry circuit (as a design session leaves it). Returns an empty text on success, else
// the reason. A design the run cannot express is refused before anything is started; a
// refused design, a failed solver or a result that does not read back replaces no result file
// and no index; a write that fails while the results replace the old ones stops there, before
// the index.
std::string run_bands(Circuit& design, const std::string& prefix, const BandRunOptions& options,
                      BandRunReport& report);

// The band-run text of one gap: "gap TE 1-2: 0.3227 to 0.4424 a/λ (31.3 %)".
std::string band_gap_text(const BandGap& gap, const std::string& unit);

}  // namespace dibx
