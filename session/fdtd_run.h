// FDTD runs: a two-dimensional design simulated by Meep in a child program, its
// spontaneous-emission spectra written as the index records them, then the index, as the
// suite's FDTD program does after a run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit.h"

namespace dibx {

struct FdtdRunOptions {
  int resolution = 0;  // grid points per µm; 0: from fdtd_grid_size_x/_z
  std::string python;  // as EngineLaunch (session/solver_run.h)
  std::string engine;
  bool progress = true;  // the engine prints a progress line every few seconds on stderr
};

struct FdtdRunReport {
  std::vector<std::string> files;  // the result files written, in index order
  std::string index_path;          // "<prefix>.dataindex"
  std::string cell;                // one line: the cell, the grid and the time step
};

// One FDTD run in three steps, as BandRun (session/band_run.h): prepare and commit need the
// design current (as a design session leaves it); solve touches no library state. Each returns
// an empty text on success, else the reason; the work folder goes with the object.
class FdtdRun {
 public:
  FdtdRun();
  ~FdtdRun();
  FdtdRun(const FdtdRun&) = delete;
  FdtdRun& operator=(const FdtdRun&) = delete;

  // Reads the run's settings, the cell, the structure, the source and the power monitors,
  // refuses what Meep cannot be given (naming the component and the key), and lays out the
  // work folder with the files the spontaneous-emission index records for `prefix`.
  std::string prepare(Circuit& design, const std::string& prefix, const FdtdRunOptions& options);
  // Runs the engine as a child program, within MAX_SOLVER_SECONDS.
  std::string solve();
  // Reads every file back through its descriptor, then replaces the results and the index.
  std::string commit(Circuit& design, FdtdRunReport& report);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The three steps together. A refused design, a failed solver or a result that does not read
// back replaces no result file and no index; a write that fails while the results replace the
// old ones stops there, before the index.
std::string run_fdtd(Circuit& design, const std::string& prefix, const FdtdRunOptions& options,
                     FdtdRunReport& report);

}  // namespace dibx
