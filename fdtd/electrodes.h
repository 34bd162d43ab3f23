// Electrode and heater utility: components with a non-zero electrode_type change the index
// through a field computed by the external program "poisson", run once per group of
// electrodes. This module groups the electrodes, writes the program's two input files, runs it,
// loads its result grid per group and adds the result to index grids during propagation.
//
// Groups are numbered 1..G: first every pathway with an electrode member (its electrode
// members form the group), in pathway order, then the extra group of the electrodes that no
// such pathway holds. The groups, their spans, reference positions and results are
// process-wide and live from one set-up (or electrode_groups call) to the next, or until
// their design is cleared or freed.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "circuit/circuit.h"

namespace dibx {

// The work base name of the files made for the solver, in a folder of each set-up's own.
inline constexpr const char* kElectrodeBase = "btmp";

struct ElectrodeGroup {
  int pathway;               // the pathway behind the group; pathway_count + 1 for the extra group
  std::vector<int> members;  // electrode component numbers in list order
  double zmin, zmax;         // the span: the z extent of the first electrode member
  double reference_x;        // mean lateral position of the members, each at its own zmin
  UserData* result;          // the solver's grid, or null; owned by the module
};

// Runs the whole computation for the current design: reads the symbol electrode_enable
// (default 1; 0 ends here), builds the groups, makes a private work folder "btmp.XXXXXX" in the
// working directory (kElectrodeNoWorkFolder when it cannot), writes "<base>.lyr" and per group
// "<base>.src" there (base: "btmp.XXXXXX/btmp"), runs the solver with " -op0 -oe0" and loads
// "<base>.ipf" as the group's result; the folder is removed at the end. A group
// whose files cannot be written ends the loop; a group whose solver fails keeps no result and
// the next group follows. Needs the geometry circuit (geometry/context.h) set to the design.
void electrode_setup();

// Builds the groups of `design` (releasing every earlier group and result). Component numbers
// outside the design are skipped. Returns the group count.
int electrode_groups(Circuit& design);

int electrode_group_count() noexcept;
// Group 1..count, or null.
const ElectrodeGroup* electrode_group(int group) noexcept;

// Writes "<base>.lyr": "ElectrodeLayerFormat1", the layer count, then per layer the evaluated
// height, epsx, epsy, rx, ry and n0 with "%.10lg" (locale-independent), blank-separated.
// 1 on success; 0 when the design has no electrode layer table, a value does not evaluate or
// the file cannot be written.
int write_electrode_layers(const char* base, Circuit& design);

// Writes "<base>.src": "ElectrodeSourceFormat1", the member count, then per electrode member
// of `group` "x y width height parameter type": the lateral and vertical position, the
// horizontal width and the height at the member's zmin, its evaluated electrode_parameter
// ("%.10lg") and electrode_type. Non-zero on success; 0 for a group number outside 1..count, a
// parameter that does not evaluate or a file that cannot be written.
int write_electrode_sources(const char* base, Circuit& design, int group);

// The solver's command line: "poisson<options> -tol<t> -dx<d> -dy<d> " then, when given (not
// above 9e29; a range needs both ends), "-x<xmin>,<xmax> ", "-y<ymin>,<ymax> ", "-bl<v> ",
// "-br<v> ", "-bb<v> ", "-bt<v> ", "-q<v> ", "-a<v> ", then "-m<n> " and "-k<n> " when
// positive, "-n<nodes> " and the base name. Values are the design's electrode_* symbols (tol
// 1e-4, dx and dy 0.5) printed with "%.10lg" whatever the locale; the iteration count is at
// most the setting MAX_ELECTRODE_ITERATIONS and the node cap is MAX_ELECTRODE_NODES
// (circuit/limits.h), so that no design alone decides what the solver may take.
std::string electrode_solver_command(Circuit& design, const char* options, const char* base);

// Removes an old "<base>.ipf", logs "spawning cmd=%s!\n" and runs the command, waiting at most
// MAX_ELECTRODE_SECONDS (a solver still running then is ended, and kElectrodeTimeLimit is
// reported). A window given by the design (electrode_xmin ... electrode_ymax) with more nodes
// than MAX_ELECTRODE_NODES is refused before the start with kElectrodeGridTooLarge. 0 on success; 1
// after reporting "Could not spawn electrode/heater utility" (no process), "Maximum iterations
// exceeded in electrode/heater utility" (exit code 33), "Error in electrode/heater utility,
// code=%d" with the low five bits of another exit code with bit 0x20, or with the whole status when
// a signal ended the solver (128 + signal). Reports do not leave this function.
int run_electrode_solver(Circuit& design, const char* base, const char* options);

// Format of the message for a window the design gives with more nodes than the setting
// allows: the nodes and the limit.
inline constexpr char kElectrodeGridTooLarge[] =
    "electrode grid of %.0f nodes exceeds MAX_ELECTRODE_NODES = %d.";
// Format of the message for a solver that ran out of time: the limit in seconds.
inline constexpr char kElectrodeTimeLimit[] =
    "electrode/heater utility stopped after %d s (MAX_ELECTRODE_SECONDS).";
// Format of the message for a work folder that cannot be made: the system's reason.
inline constexpr char kElectrodeNoWorkFolder[] =
    "can't create a work folder for the electrode/heater utility: %s.";
// Format of the message for a result holding a value that is not finite: the file.
inline constexpr char kElectrodeResultNotFinite[] =
    "electrode/heater utility result %s holds values that are not finite.";

// Adds the groups' index change at propagation position z to grid[i][j], i = 1..nx,
// j = 1..ny, at the points (x[i], y[j]); with `centred` at the cell midpoints
// ((x[i-1] + x[i])/2, (y[j-1] + y[j])/2), so x[0] and y[0] must then exist. A group takes part
// when z lies in its span (either order, ends included) and it has a result; its result is
// read (real part, interpolated as userdata_value2) at (x - shift, y), shift being the
// members' mean lateral position at z less the reference position. Without `squared` the
// grid holds the index and the value is added; with `squared` it holds the index squared and
// g becomes (sqrt(g) + value)^2, except where g < 0 or the value is 0 (left unchanged).
void electrode_add_index(int nx, int ny, const double* x, const double* y, double* const* grid,
                         double z, int centred, int squared);

// The same on complex values: without `squared` the value is added to the real part; with
// `squared` the principal square root a + ib of g gets the value added to a and g becomes
// (a^2 - b^2, 2ab). A value of 0 leaves the point unchanged.
void electrode_add_index_complex(int nx, int ny, const double* x, const double* y,
                                 std::complex<double>* const* grid, double z, int centred,
                                 int squared);

// Releases every group and result; for tests and the end of a run.
void reset_electrode_state();

}  // namespace dibx
