// A design read and resolved, and what can be asked of it: symbols, components, outlines,
// probes along z, run parameters, launch fields, pictures, GDSII and indexes.
//
// Lengths are in micrometres (the design's unit): x across the guide, y up, z along it.
// Every call runs to its end inside the library and leaves no library state behind: the
// design it works on is made current for the call only, so Design objects are independent,
// may live in any number and may be used from several threads (calls are serialised inside).
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/errors.h"

namespace dataindexbx {

// (xmin, xmax, zmin, zmax).
using Box = std::array<double, 4>;
// (x, y, z).
using Point3 = std::array<double, 3>;
// An outline's points as (x, z), closed: the last point repeats the first.
using Outline = std::vector<std::array<double, 2>>;

struct Component {
  int number;        // 1-based, as the design numbers it
  std::string type;  // as the design file names it: "segment", "polygon", "lens", "mark",
                     // "time_monitor", "simulation_region"
  std::string name;  // comp_name, empty when not set
  Point3 begin, end;
  Box box;    // widths included
  int layer;  // mask_layer
};

// One row of a probe at z: what `dataindexbx probe` prints.
struct ProbeRow {
  double z, x, y, angle, width, widfn, perp, height, delta, alpha;
};

struct SvgOptions {
  bool has_window = false;
  Box window{};          // used when has_window; otherwise the design's extent with its set-up
  int width = 800;       // pixels, 200 to 20000
  bool stretch = false;  // fill the picture (x and z scales differ, marked) instead of true aspect
  bool setup = true;     // draw monitors, regions, launches and boundaries over the layout
  // A layer map: lines "LAYER NAME [#rrggbb] [hole]", over the design's text block "layers".
  std::string layers;
};

struct GdsOptions {
  double unit = 1e-6;       // one design unit in metres
  double precision = 1e-9;  // the database unit in metres
  std::string cell = "TOP";
};

// One open gap of a band run; frequencies in the run's unit.
struct BandGap {
  int polarization = 0;  // 0 TE, 1 TM, 3 every band together
  int parity = 0;        // slabs: 1 even, -1 odd about the mid-plane; else 0
  int low_band = 0;      // between this band and the next
  double low = 0, high = 0;
  double ratio = 0;  // width over mid-gap frequency
};

// What a band run wrote.
struct BandRunResult {
  std::vector<std::string> files;  // the result files, in index order
  std::vector<BandGap> gaps;
  std::string index_path;      // "<prefix>.dataindex"
  std::string frequency_unit;  // "a/λ", "1/µm", "Hz", "rad/s" or "" (k0 a)
};

struct BandOptions {
  int resolution = 0;     // grid points per lattice constant; 0: the design's (pbg_resolution)
  std::string python;     // the engine's interpreter; empty: $DATAINDEXBX_PYTHON or the system's
  std::string engine;     // the engine program; empty: $DATAINDEXBX_ENGINES or the installed one
  bool progress = false;  // progress lines on standard error
};

// What an FDTD run wrote.
struct FdtdRunResult {
  std::vector<std::string> files;  // the result files, in index order
  std::string index_path;          // "<prefix>.dataindex"
  std::string cell;                // one line: the cell, the grid and the time step
};

struct FdtdOptions {
  int resolution = 0;     // grid points per µm; 0: the design's (fdtd_grid_size_x/_z)
  std::string python;     // the engine's interpreter; empty: $DATAINDEXBX_PYTHON or the system's
  std::string engine;     // the engine program; empty: $DATAINDEXBX_ENGINES or the installed one
  bool progress = false;  // progress lines on standard error
};

class DATAINDEXBX_API Design {
 public:
  // Reads and resolves `path` (taken as it is: no ".ind" appended; read once, its text kept)
  // as `dataindexbx check` does, with `symbols` assigned after the design's own (numbers and texts
  // as NAME=VALUE on the command line; a value with a blank is refused). Throws DesignError (file
  // and line when the library gave them); any error the library reports fails the call.
  static Design read(const std::string& path, const Assignments& symbols = {},
                     Messages* messages = nullptr);
  // The same for a design given as text; referenced designs are looked up in `directory`
  // (the working directory when empty). Its parse errors name the file "<text>".
  static Design from_text(const std::string& text, const Assignments& symbols = {},
                          const std::string& directory = {}, Messages* messages = nullptr);

  Design(Design&&) noexcept;
  Design& operator=(Design&&) noexcept;
  ~Design();

  // What the design was made from: its text, the assignments and the directory (for a design
  // read from a file, its absolute directory): from_text of these makes it again, also in
  // another process.
  const std::string& text() const noexcept;
  const Assignments& assignments() const noexcept;
  const std::string& directory() const noexcept;

  // Every symbol with its evaluated value (texts that are no numbers left out).
  std::map<std::string, double> symbols() const;
  // Evaluates `expression` with the design's symbols.
  double evaluate(const std::string& expression, Messages* messages = nullptr) const;

  int size() const;  // components
  std::vector<Component> components() const;
  // The box of every component but time monitors and simulation regions, as `check` prints.
  Box extent() const;

  // The outline of component `number` (1-based), as `dataindexbx outline` prints it; empty
  // when it lies outside `window`. Throws Error for a number out of range.
  Outline outline(int number, const Box* window = nullptr, Messages* messages = nullptr) const;
  // Every component's outline that meets the window, by number.
  std::map<int, Outline> outlines(const Box* window = nullptr, Messages* messages = nullptr) const;
  // Component `number` probed at each z.
  std::vector<ProbeRow> probe(int number, const std::vector<double>& z,
                              Messages* messages = nullptr) const;

  // Writes the design as `dataindexbx write` does (atomically), from what it holds: the text
  // it was made from, whatever its file holds now or whether it still exists.
  void write(const std::string& path, Messages* messages = nullptr) const;
  // The picture `dataindexbx render` draws, as SVG text.
  std::string to_svg(const SvgOptions& options = {}, Messages* messages = nullptr) const;
  // The GDSII stream `dataindexbx gds` writes, as bytes.
  std::string to_gds(const GdsOptions& options = {}, Messages* messages = nullptr) const;

  // The run parameters `dataindexbx estimate` prints without options, in its order.
  std::vector<std::pair<std::string, double>> run_parameters(Messages* messages = nullptr) const;
  // The memory estimate in megabytes of an FDTD grid of nx by ny by nz cells, as
  // `dataindexbx estimate --memory NX NY NZ --tool 1` prints it (the FDTD simulator's,
  // whatever tool the design names; its dimension from the design). Throws Error for a
  // negative count.
  double memory_mb(int nx, int ny, int nz, Messages* messages = nullptr) const;
  // All launch fields of the design together at each x, at z (as `dataindexbx launch`).
  std::vector<std::complex<double>> launch_field(const std::vector<double>& x, double z = 0.0,
                                                 Messages* messages = nullptr) const;

  // Builds the data index `prefix.dataindex` of a run of this design, as `dataindexbx index`
  // does: `family` "band", "qscout", "serate" or "green", or empty to take it from the
  // design's symbols. Returns the number of entries written.
  int build_index(const std::string& prefix, const std::string& family = {},
                  Messages* messages = nullptr) const;

  // Computes the band structure of the design's unit cell as `dataindexbx bands` does: the
  // solver runs as a child program (other calls may go on meanwhile), every file the band
  // index records is written, then `prefix.dataindex`. Throws Error, naming the symbol, for a
  // design the solvers cannot express (nothing is then started) and for a failed run (no
  // result file and no index is then replaced).
  BandRunResult bands(const std::string& prefix, const BandOptions& options = {},
                      Messages* messages = nullptr) const;

  // Simulates the 2D design by FDTD as `dataindexbx fdtd` does: the solver runs as a child
  // program (other calls may go on meanwhile), every spontaneous-emission file the index
  // records is written, then `prefix.dataindex`. Throws Error, naming the key, for a design
  // the run cannot express (nothing is then started) and for a failed run (no result file and
  // no index is then replaced).
  FdtdRunResult fdtd(const std::string& prefix, const FdtdOptions& options = {},
                     Messages* messages = nullptr) const;

 private:
  struct State;
  explicit Design(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace dataindexbx
