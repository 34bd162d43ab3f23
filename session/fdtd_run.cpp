/*
 * Turns a 2D design into one JSON job for a Meep engine that runs as a child program, then
 * installs the spectra the engine wrote. Preparation reads the design's settings, launch, monitors
 * and shapes, refuses what the engine cannot express, and leaves run.json in a private work
 * folder. Solving starts the engine on that folder, and committing pairs each work file with its
 * index descriptor and hands them over to replace the results. The three steps share one State and
 * must run in that order: a missing State or an unset solved flag stops the later ones. Errors
 * travel as text, empty meaning success.
 */
#include "session/fdtd_run.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

#include "dataindex/serate_index.h"
#include "fdtd/boundaries.h"
#include "fdtd/design_domain.h"
#include "fdtd/launch.h"
#include "fdtd/run_estimate.h"
#include "fdtd/sim_params.h"
#include "fdtd/time_monitor.h"
#include "geometry/context.h"
#include "runtime/error.h"
#include "runtime/file_io.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"
#include "session/solver_run.h"
#include "symbols/codes.h"
#include "symbols/design_handle.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

// These are the only entry codes prepare accepts from the index; an entry with another code makes
// it refuse the run.
constexpr int kCurrent = 1901;
constexpr int kPower = 1902;
// Spectrum points of a pulsed run.
constexpr int kFrequencies = 100;

// For messages only: values meant for the engine go through json_number instead.
std::string number(double v) { return format_number(v, 6); }

// The Meep form of one side: a PML of `width` µm, an electric wall (Meep's bare cell edge),
// or periodic; an empty text or why the side cannot be run.
struct Side {
  const char* name;  // the symbol that sets it
  std::int32_t code;
};

// The returned text is the error; `json` is set only when that text is empty, so the caller must
// test it before using the fragment.
std::string side_json(const Side& side, double pml_width, std::string& json) {
  switch (side.code) {
    case FDTD_BC_PML:
      json = "{\"kind\":\"pml\",\"width\":" + json_number(pml_width) + "}";
      return {};
    case FDTD_BC_ASYMMETRIC:
      json = "{\"kind\":\"wall\",\"width\":0}";
      return {};
    case FDTD_BC_PERIODIC:
      json = "{\"kind\":\"periodic\",\"width\":0}";
      return {};
    case FDTD_BC_SYMMETRIC:
      return std::string(side.name) +
             " = FDTD_BC_SYMMETRIC: a magnetic wall has no Meep form at the cell's edge; use "
             "FDTD_BC_ASYMMETRIC (an electric wall), FDTD_BC_PML or FDTD_BC_PERIODIC";
    default:
      return std::string(side.name) + " = " + std::to_string(side.code) +
             " is not a boundary condition";
  }
}

// The six sides' symbols name the side in messages; in 2D only x and z sides count.
std::string boundaries_json(Circuit& design, double pml_width, std::string& json) {
  std::int32_t left, right, bottom, top, front, back;
  fdtd_boundary_conditions(&design, left, right, bottom, top, front, back);
  // Opposite sides must stay adjacent: the code below takes i / 2 as the direction (0 for x, 1 for
  // z) and 2 * d, 2 * d + 1 as its two sides. `keys` follows the same order.
  const Side sides[] = {{"fdtd_bc_left", left},
                        {"fdtd_bc_right", right},
                        {"fdtd_bc_front", front},
                        {"fdtd_bc_back", back}};
  const char* keys[] = {"left", "right", "front", "back"};
  json = "{";
  bool periodic[2] = {false, false}, wall[2] = {false, false};
  for (int i = 0; i < 4; ++i) {
    std::string side;
    if (std::string e = side_json(sides[i], pml_width, side); !e.empty()) return e;
    json += std::string(i ? "," : "") + "\"" + keys[i] + "\":" + side;
    // For example, a periodic front side is i = 2 and sets periodic[1], the z direction.
    periodic[i / 2] |= sides[i].code == FDTD_BC_PERIODIC;
    wall[i / 2] |= sides[i].code == FDTD_BC_ASYMMETRIC;
  }
  json += "}";
  for (int d = 0; d < 2; ++d) {
    // `periodic` is set when either side of the pair is periodic, so unequal codes mean that the
    // other one is not. Left periodic with right PML is refused; both periodic passes.
    if (periodic[d] && sides[2 * d].code != sides[2 * d + 1].code)
      return std::string(sides[2 * d].name) + " and " + sides[2 * d + 1].name +
             ": a periodic side needs a periodic opposite side";
    // Meep makes every side without PML periodic once one is.
    if (periodic[d] && wall[1 - d])
      return std::string(sides[2 * (1 - d)].name) +
             ": an electric wall cannot go with periodic sides in the other direction";
  }
  return {};
}

// What prepare gathers about the launch before writing it as JSON. Positions and sizes are in µm,
// in the design's x-z plane.
struct Source {
  double x = 0, z = 0, width = 0, length = 0;
  double direction[3] = {0, 1, 0};  // design x, y, z
  // Both in 1/µm, as the inverse of the wavelength and of the ramp time: a wavelength of 1.55 µm
  // gives 0.645.
  double frequency = 1, fwidth = 1;
  bool pulse = true;
};

}  // namespace

// Everything solve and commit need once prepare has returned, so that neither has to read the
// settings again.
struct FdtdRun::State {
  FdtdRunOptions options;
  std::string prefix;
  WorkFolder work{"fdtd"};
  std::vector<RecordedEntry> entries;
  // Runs parallel to `entries`: the result of entries[i] is written to work_paths[i], and commit
  // pairs them by that index.
  std::vector<std::string> work_paths;
  std::string cell;
  // Set by solve according to its outcome; commit refuses while it is false.
  bool solved = false;
};

// Constructor and destructor are defined here, after State, because destroying the owned State
// needs its complete type.
FdtdRun::FdtdRun() = default;
FdtdRun::~FdtdRun() = default;

// Builds the run in a local State and moves it into the object only after run.json is written. Any
// refusal on the way therefore leaves nothing prepared, and solve then says so.
std::string FdtdRun::prepare(Circuit& design, const std::string& prefix,
                             const FdtdRunOptions& options) {
  // Drops an earlier run first, so that a refused prepare cannot leave the old one to be solved or
  // committed.
  state_.reset();
  if (prefix.empty()) return "the prefix is empty";
  auto state = std::make_unique<State>();
  state->options = options;
  state->prefix = prefix;
  const std::string& work = state->work.path();
  if (work.empty()) return "no private work folder could be made in the temporary folder";

  std::string error;
  std::string json = "{";
  std::vector<PowerSet> sets;
  std::vector<std::string> monitors_json;  // by monitor number
  Source source;
  std::string profile = "null";  // a profile launch's field across the domain
  double xmin = 0, xmax = 0, zmin = 0, zmax = 0, background = 1;
  // The callback reports two kinds of failure: false when the parameters cannot be read, and true
  // with `error` filled when a setting is refused for a stated reason. Both are tested after the
  // call, in that order.
  const bool read = run_trapped(
      [&] {
        SimGrid grid{};
        if (!read_sim_params(&design, grid, nullptr)) return false;
        const SimParams& p = sim_params();
        if (p.dimension != 2) {
          error = "dimension = " + std::to_string(p.dimension) +
                  ": the FDTD run takes 2D designs (the x-z layout plane)";
          return true;
        }
        if (p.anisotropic) {
          error = "anisotropic = " + std::to_string(p.anisotropic) +
                  ": the FDTD run takes isotropic indices";
          return true;
        }
        background = p.background_index;
        set_design_domain(design);
        get_domain_window(xmin, xmax, zmin, zmax);
        // The grid: one Meep resolution, the finer of the two cell sizes.
        int resolution = options.resolution;
        // A positive option wins. Otherwise the step comes from the grid symbols, and a missing
        // symbol falls back to kFdtdCellsPerWavelength cells per wavelength in the highest index,
        // taken as at least 1.
        if (resolution <= 0) {
          const double wavelength = 2 * 3.14159265358979323846 / p.k0;
          const double n = std::max({p.char_nmax, p.reference_index, 1.0});
          const double fallback = wavelength / (n * kFdtdCellsPerWavelength);
          const double step = std::min(sym_get_double("fdtd_grid_size_x", fallback),
                                       sym_get_double("fdtd_grid_size_z", fallback));
          // Written as a negation so that a NaN step is refused too.
          if (!(step > 0) || !std::isfinite(step)) {
            error = "fdtd_grid_size_x and fdtd_grid_size_z must be positive (µm)";
            return true;
          }
          // Rounding up keeps the cell no larger than the step asked for: 0.03 µm gives 34 points
          // per µm. The 1e-9 stops rounding noise from adding a point, as when 20.000000000000004
          // would become 21.
          resolution = static_cast<int>(std::ceil(1 / step - 1e-9));
        }
        const double dt = sym_get_double("fdtd_time_step", 0.025);
        // Time step over cell size, with time as c t in µm. The default 0.025 at 20 points per µm
        // gives 0.5; at 30 it gives 0.75, which is refused with the advice to use at most 0.02357.
        const double courant = dt * resolution;
        // 1/√2 is the stability limit of a 2D FDTD grid with equal cells. The negated test also
        // catches a zero, negative or NaN step.
        if (!(courant > 0) || courant > 1 / std::sqrt(2.0)) {
          error = "fdtd_time_step = " + number(dt) + " µm is a Courant factor of " +
                  number(courant) + " at " + std::to_string(resolution) +
                  " grid points per µm; a 2D run is stable up to 0.7071: make fdtd_time_step "
                  "at most " +
                  number(0.7071 / resolution);
          return true;
        }
        const double stop = sym_get_double("fdtd_stop_time", 10.0);
        if (!(stop > 0)) {
          error = "fdtd_stop_time must be positive (µm of c t)";
          return true;
        }

        // The source: launch 1 as a current.
        launch_select(1, zmin);
        const LaunchState& s = launch_state();
        source.x = s.launch_position;
        source.z = s.launch_z;
        // A positive value skips this block and leaves the source at the launch's own position,
        // with a null profile.
        if (s.fdtd_excitation_spatial <= 0) {
          // A profile launch: a line source across the domain at the launch's z, its
          // amplitude the library's launch field (every launch together) at each grid point.
          if (std::abs(s.launch_angle) > 1e-12) {
            error = "launch_angle = " + number(s.launch_angle) +
                    ": the FDTD run launches profiles along z only (a tilted launch is not "
                    "run yet)";
            return true;
          }
          // Counts both end points, so the spacing matches the grid: a 4 µm domain at 20 points
          // per µm gives 81 points 0.05 µm apart.
          const int nx = static_cast<int>(std::lround((xmax - xmin) * resolution)) + 1;
          // Filled and read from index 1 to nx, hence the extra element; slot 0 stays unused.
          std::vector<double> x(nx + 1);
          std::vector<std::complex<double>> field(nx + 1);
          for (int i = 1; i <= nx; ++i) x[i] = xmin + (xmax - xmin) * (i - 1) / (nx - 1);
          launch_field_2d(nx, x.data(), field.data(), source.z);
          std::string xs, re, im;
          for (int i = 1; i <= nx; ++i) {
            const char* sep = i > 1 ? "," : "";
            xs += sep + json_number(x[i]);
            re += sep + json_number(field[i].real());
            im += sep + json_number(field[i].imag());
          }
          profile = "{\"x\":[" + xs + "],\"re\":[" + re + "],\"im\":[" + im + "]}";
          // The line spans the domain, so its middle replaces launch_position. The check against
          // the cell below then really tests only z for a profile launch.
          source.x = 0.5 * (xmin + xmax);
        }
        // A negative width or length becomes 0.
        source.width = std::max(0.0, s.launch_width);
        source.length = std::max(0.0, s.launch_length);
        source.direction[0] = s.fdtd_currentdirection_x;
        source.direction[1] = s.fdtd_currentdirection_y;
        source.direction[2] = s.fdtd_currentdirection_z;
        // Only a zero vector is refused; the components are passed on as given, without being
        // normalised.
        if (std::hypot(source.direction[0], source.direction[1], source.direction[2]) <= 0) {
          error = "fdtd_currentdirection_x/_y/_z: the current has no direction";
          return true;
        }
        if (source.x < xmin || source.x > xmax || source.z < zmin || source.z > zmax) {
          error = "the launch at x = " + number(source.x) + ", z = " + number(source.z) +
                  " (launch_position, launch_position_z) lies outside the cell x " + number(xmin) +
                  " to " + number(xmax) + ", z " + number(zmin) + " to " + number(zmax);
          return true;
        }
        // Must come before the two divisions below.
        if (!(s.wavelength > 0) || !(s.fdtd_ramp_time > 0)) {
          error = "free_space_wavelength and fdtd_ramp_time must be positive";
          return true;
        }
        source.frequency = 1 / s.wavelength;
        source.fwidth = 1 / s.fdtd_ramp_time;

        const int tmode = sym_get_int("serate_tmode", 0);
        const int mmode = sym_get_int("serate_mmode", 1);
        // Defining either symbol is enough to pass here, the other taking its default. With
        // serate_mmode alone, serate_tmode is 0 and the next test refuses the run.
        if (!symtab_lookup(design_symbols(&design), "serate_mmode").ok &&
            !symtab_lookup(design_symbols(&design), "serate_tmode").ok) {
          error =
              "the FDTD run writes spontaneous-emission spectra: define serate_mmode (1 the "
              "current-based spectrum, 2 the power sets, 3 both) and serate_tmode = 1";
          return true;
        }
        if (tmode == 0) {
          error =
              "serate_tmode = 0 asks for the cw spectra, which the FDTD run does not "
              "compute yet; serate_tmode = 1 gives the spectra of a pulse";
          return true;
        }
        if (mmode < 1 || mmode > 3) {
          error = "serate_mmode = " + std::to_string(mmode) +
                  ": 1 the current-based spectrum, 2 the power sets, 3 both";
          return true;
        }
        // The pulse spans the frequencies fc +- fwidth/2 (the Gaussian's tails beyond are
        // below 1 % of its peak).
        const double fmin =
            std::max(source.frequency - 0.5 * source.fwidth, 0.02 * source.frequency);
        const double fmax = source.frequency + 0.5 * source.fwidth;
        // The floor on fmin keeps this positive for a broad pulse: a centre of 0.645 with fwidth 2
        // would give -0.355, and is held at 0.0129 instead. The default PML is half this
        // wavelength, so it grows with the longest wave it has to absorb.
        const double longest = 1 / fmin;
        const double pml = sym_get_double("fdtd_pml_width", 0.5 * longest);
        if (!(pml > 0)) {
          error = "fdtd_pml_width must be positive (µm)";
          return true;
        }
        std::string sides;
        // The assignment is intended: success leaves `error` empty, which the checks after the
        // callback rely on.
        if (error = boundaries_json(design, pml, sides); !error.empty()) return true;

        const TimeMonitorSet monitors(&design, 0);
        // With serate_mmode = 1 `sets` stays empty, so a power entry in the index would fail the
        // range check further down.
        if (mmode >= 2) sets = power_sets(&design, monitors);
        // One slot more than the count, because monitors are looked up by number, starting at 1.
        monitors_json.resize(monitors.count + 1);
        for (const PowerSet& set : sets) {
          for (int i : set.monitors) {
            const TimeMonitor& m = monitors.monitors[i];
            const std::string name = "time monitor " + std::to_string(m.element_index);
            // Folds the angle into -180 to 180, so 270 becomes -90 and 360 becomes 0. The absolute
            // values below then cover both facings of each axis.
            const double phi = std::remainder(m.phi, 360.0);
            const bool along = std::abs(phi) < 1e-9 || std::abs(std::abs(phi) - 180) < 1e-9;
            const bool across = std::abs(std::abs(phi) - 90) < 1e-9;
            if (!along && !across) {
              error = name + ": phi = " + number(m.phi) +
                      " degrees; the power monitors of the FDTD run face along z or x (phi 0, "
                      "90, 180, 270)";
              return true;
            }
            // The monitor's line within the domain: x across for a monitor facing z, z along
            // for one facing x.
            const double centre = along ? m.x : m.z;
            const double lo_edge = along ? xmin : zmin, hi_edge = along ? xmax : zmax;
            // Starts from the whole domain, which is what an unbounded or missing width keeps. A
            // given width is clipped: centre 1 and width 4 in a domain from -2 to 2 give -1 to 2.
            double lo = lo_edge, hi = hi_edge;
            if (!is_unbounded(m.width) && !is_not_given(m.width))
              lo = std::max(lo, centre - 0.5 * m.width), hi = std::min(hi, centre + 0.5 * m.width);
            const double at = along ? m.z : m.x;
            // An empty span means that the line misses the domain sideways; the other two tests
            // check its position along the axis it faces.
            if (!(hi > lo) || at < (along ? zmin : xmin) || at > (along ? zmax : xmax)) {
              error = name + " lies outside the cell x " + number(xmin) + " to " + number(xmax) +
                      ", z " + number(zmin) + " to " + number(zmax);
              return true;
            }
            // The centre is taken from the clipped ends, so it can differ from the monitor's own:
            // -1 to 2 is written as centre 0.5, width 3.
            monitors_json[i] = "{\"component\":" + std::to_string(m.element_index) +
                               ",\"x\":" + json_number(along ? 0.5 * (lo + hi) : m.x) +
                               ",\"z\":" + json_number(along ? m.z : 0.5 * (lo + hi)) +
                               ",\"width\":" + json_number(hi - lo) +
                               ",\"normal\":" + json_string(along ? "z" : "x") + "}";
          }
        }
        state->cell = "cell x " + number(xmin) + " to " + number(xmax) + ", z " + number(zmin) +
                      " to " + number(zmax) + " µm, " + std::to_string(resolution) +
                      " points per µm, Courant factor " + number(courant) + ", stop time " +
                      number(stop) + " µm";
        json += "\"resolution\":" + std::to_string(resolution);
        json += ",\"courant\":" + json_number(courant);
        json += ",\"stop_time\":" + json_number(stop);
        json += ",\"domain\":{\"xmin\":" + json_number(xmin) + ",\"xmax\":" + json_number(xmax) +
                ",\"zmin\":" + json_number(zmin) + ",\"zmax\":" + json_number(zmax) + "}";
        json += ",\"boundaries\":" + sides;
        json += ",\"reference_pml\":" + json_number(pml);
        // The engine is given permittivities, hence the squared index here and for the shapes
        // below.
        json += ",\"epsilon_background\":" + json_number(background * background);
        json += ",\"frequencies\":{\"fmin\":" + json_number(fmin) +
                ",\"fmax\":" + json_number(fmax) + ",\"count\":" + std::to_string(kFrequencies) +
                "}";
        return true;
      },
      false);
  if (!read) return "the design's FDTD settings could not be read";
  if (!error.empty()) return error;

  std::vector<StructureShape> shapes;
  if (std::string e =
          structure_shapes(design, Box{xmin, xmax, zmin, zmax}, background, "the FDTD run", shapes);
      !e.empty())
    return e;
  json += ",\"shapes\":[";
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    std::string points;
    // Writes all points but the last. Comparing i + 1 with the size also copes with an empty list,
    // where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < shapes[k].points.size(); ++i)
      points += std::string(i ? "," : "") + "[" + json_number(shapes[k].points[i].x) + "," +
                json_number(shapes[k].points[i].z) + "]";
    json += std::string(k ? "," : "") + "{\"component\":" + std::to_string(shapes[k].number) +
            ",\"epsilon\":" + json_number(shapes[k].index * shapes[k].index) + ",\"points\":[" +
            points + "]}";
  }
  json += "]";
  json += ",\"source\":{\"x\":" + json_number(source.x) + ",\"z\":" + json_number(source.z) +
          ",\"width\":" + json_number(source.width) + ",\"length\":" + json_number(source.length) +
          ",\"direction\":[" + json_number(source.direction[0]) + "," +
          json_number(source.direction[1]) + "," + json_number(source.direction[2]) +
          "],\"profile\":" + profile + ",\"frequency\":" + json_number(source.frequency) +
          ",\"fwidth\":" + json_number(source.fwidth) + "}";

  if (std::string e = recorded_entries(design, "serate", prefix, work, state->entries); !e.empty())
    return e;
  // Stays a JSON null when the index records no current spectrum; the list of power sets may
  // likewise be empty.
  std::string current = "null", power;
  for (const RecordedEntry& entry : state->entries) {
    // Files are numbered in index order, f1.dat, f2.dat and so on, which keeps the engine's output
    // apart from the real result names until commit.
    const std::string path = work + "/f" + std::to_string(state->work_paths.size() + 1) + ".dat";
    state->work_paths.push_back(path);
    if (entry.code == kCurrent) {
      current = json_string(path);
    } else if (entry.code == kPower) {
      // A descriptor without an index value counts as set 0.
      const int index =
          static_cast<int>(parse_leading_int(entry.descriptor.info_value("index").value_or("0")));
      if (index < 0 || index >= static_cast<int>(sets.size()))
        return "the index records power set " + std::to_string(index) + " of " +
               std::to_string(sets.size());
      std::string members;
      // Each of these strings was filled in the loop over the same sets above, so none is empty
      // here.
      for (int i : sets[index].monitors) members += (members.empty() ? "" : ",") + monitors_json[i];
      power += (power.empty() ? "" : ",") + std::string("{\"name\":") +
               json_string(sets[index].name) + ",\"path\":" + json_string(path) +
               ",\"monitors\":[" + members + "]}";
    } else {
      return "the spontaneous-emission index records code " + std::to_string(entry.code) +
             ", which the FDTD run does not write";
    }
  }
  if (state->entries.empty()) return "the spontaneous-emission index records no file";
  json += ",\"current_file\":" + current + ",\"power_sets\":[" + power + "]";
  json += ",\"log\":" + json_string(work + "/solver.log");
  json += ",\"error_file\":" + json_string(work + "/error.txt");
  json += std::string(",\"progress\":") + (options.progress ? "true" : "false") + "}\n";
  // Written last, once every check has passed, so the folder holds a job only for a run that was
  // accepted.
  if (!replace_file_atomically(work + "/run.json", json, &error)) return error;
  state_ = std::move(state);
  return {};
}

// Works from the stored State alone and takes no design. The flag follows the latest attempt, so a
// failed repeat withdraws an earlier success.
std::string FdtdRun::solve() {
  if (!state_) return "no FDTD run was prepared";
  const FdtdRunOptions& o = state_->options;
  std::string error = run_engine({o.python, o.engine, "fdtd.py", "FDTD"}, state_->work.path());
  state_->solved = error.empty();
  return error;
}

// Clears the report before testing the order of calls, so a refused commit leaves no old file
// names in it.
std::string FdtdRun::commit(Circuit& design, FdtdRunReport& report) {
  report = {};
  if (!state_ || !state_->solved) return "the FDTD run was not solved";
  report.cell = state_->cell;
  // Each item points at a descriptor inside the State, so `entries` must not change until
  // commit_results returns.
  std::vector<ResultFile> files;
  for (std::size_t i = 0; i < state_->entries.size(); ++i)
    files.push_back({&state_->entries[i].descriptor, state_->work_paths[i]});
  return commit_results(design, "serate", state_->prefix, files, "FDTD", report.files,
                        report.index_path);
}

// Stops at the first step that fails and returns its text. The report is cleared here as well
// because commit, which also clears it, is not reached when prepare or solve fails.
std::string run_fdtd(Circuit& design, const std::string& prefix, const FdtdRunOptions& options,
                     FdtdRunReport& report) {
  report = {};
  FdtdRun run;
  if (std::string e = run.prepare(design, prefix, options); !e.empty()) return e;
  if (std::string e = run.solve(); !e.empty()) return e;
  return run.commit(design, report);
}

}  // namespace dibx
