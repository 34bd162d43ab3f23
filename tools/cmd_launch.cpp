// The launch command: a design's launch field over a grid, and field files.
#include <complex>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "export/field_plot.h"
#include "fdtd/field_file.h"
#include "fdtd/launch.h"
#include "fdtd/sim_params.h"
#include "runtime/error.h"
#include "runtime/file_io.h"
#include "runtime/files.h"
#include "runtime/numbers.h"
#include "symbols/userdata.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

using Complex = std::complex<double>;

// Serves two modes that exclude each other. A launch over a grid uses the x range or grid file, z,
// describe and svg_file; reading a field file uses field_file, order and at. read_request refuses
// most mixtures before the rest of the command sees them.
struct LaunchRequest {
  bool has_x = false;
  double x_range[2] = {0, 0};
  int points = 0;
  std::string grid_file;
  double z = 0;
  bool describe = false;
  std::string svg_file;
  std::string field_file;
  int order = 0;
  // Kept apart from `order` because '--m 0' leaves the same 0 as no --m at all, and read_request
  // has to tell the two cases apart.
  bool order_given = false;
  std::vector<double> at;  // X Y pairs
};

// The request the options make; an empty text on success, else the usage message.
std::string read_request(const ParsedArgs& args, LaunchRequest& q) {
  q.has_x = args.has("--x");
  // These values are read whether or not their options were given. The checks further down, and
  // has_x later on, decide whether they count.
  q.x_range[0] = args.number("--x", 0, 0);
  q.x_range[1] = args.number("--x", 0, 1);
  q.points = args.integer("--x", 0, 2);
  q.grid_file = args.text("--grid");
  q.z = args.number("--z");
  q.describe = args.has("--describe");
  q.svg_file = args.text("--svg");
  q.field_file = args.text("--field-file");
  q.order = args.integer("--m");
  q.order_given = args.has("--m");
  q.at = args.all_numbers("--at");
  const bool design_mode = q.has_x || args.has("--grid");
  if (args.has("--field-file")) {
    if (design_mode || q.describe || args.has("--svg"))
      return "--field-file goes with --m and --at only";
    return {};
  }
  if (q.order_given || !q.at.empty()) return "--m and --at go with --field-file";
  // Equal means both or neither, so this one test covers a missing grid as well as two competing
  // ones.
  if (q.has_x == args.has("--grid")) return "give one of --x XMIN XMAX N and --grid FILE";
  return {};
}

// The x values of the request: N points from XMIN to XMAX, or the numbers of the grid file.
bool grid_points(const LaunchRequest& q, std::vector<double>& x, std::string& error) {
  if (q.has_x) {
    x.resize(static_cast<std::size_t>(q.points));
    for (int i = 0; i < q.points; ++i) {
      // A single point takes XMIN, since the formula would divide by zero. Otherwise both ends are
      // included: '--x 0 10 5' gives 0, 2.5, 5, 7.5 and 10. An XMIN above XMAX gives falling
      // values.
      x[i] = q.points == 1 ? q.x_range[0]
                           : q.x_range[0] + (q.x_range[1] - q.x_range[0]) * i / (q.points - 1);
    }
    return true;
  }
  std::string text;
  if (const InputStatus input = read_input_file(q.grid_file.c_str(), kUserDataFileCap, text);
      !input.ok()) {
    error = "cannot read grid file " + q.grid_file + ": " + input.reason();
    return false;
  }
  std::istringstream in(text);
  std::string word;
  // Splits at any white space, so the numbers may stand in one line, one column or a mixture. They
  // keep the order of the file and are neither sorted nor freed of duplicates.
  while (in >> word) {
    double value = 0;
    if (!parse_decimal(word, value)) {
      error = q.grid_file + ": not a number '" + word + "'";
      return false;
    }
    x.push_back(value);
  }
  // A file with nothing but white space is an error too, so success with a grid file means at
  // least one point.
  if (x.empty()) error = q.grid_file + ": no x values";
  return !x.empty();
}

// One named quantity of the launch description.
struct LaunchItem {
  const char* name;
  // Exactly one of the two member pointers is set in each entry. describe() tests this one and
  // otherwise goes through double_field without a further test, so an entry with both null must
  // not be added.
  int LaunchState::*int_field;
  double LaunchState::*double_field;
};
// The order here is the order of printing, and the command's help text promises the profile first
// and the FDTD settings after it. A new quantity needs only an entry in the right half, with its
// pointer in the column that matches the field's type.
constexpr LaunchItem kLaunchItems[] = {
    {"launch_type", &LaunchState::launch_type, nullptr},
    {"launch_tilt", &LaunchState::launch_tilt, nullptr},
    {"launch_polarization", &LaunchState::launch_polarization, nullptr},
    {"launch_normalization", &LaunchState::launch_normalization, nullptr},
    {"launch_power", nullptr, &LaunchState::launch_power},
    {"launch_phase", nullptr, &LaunchState::launch_phase},
    {"launch_mode", &LaunchState::launch_mode, nullptr},
    {"launch_mode_radial", &LaunchState::launch_mode_radial, nullptr},
    {"random_set", &LaunchState::random_set, nullptr},
    {"random_amplitude", &LaunchState::random_amplitude, nullptr},
    {"launch_pathway", &LaunchState::launch_pathway, nullptr},
    {"launch_background_index", nullptr, &LaunchState::launch_background_index},
    {"launch_delta", nullptr, &LaunchState::launch_delta},
    {"launch_width", nullptr, &LaunchState::launch_width},
    {"launch_height", nullptr, &LaunchState::launch_height},
    {"launch_angle", nullptr, &LaunchState::launch_angle},
    {"launch_position", nullptr, &LaunchState::launch_position},
    {"launch_position_y", nullptr, &LaunchState::launch_position_y},
    {"launch_length", nullptr, &LaunchState::launch_length},
    {"launch_z", nullptr, &LaunchState::launch_z},
    // The FDTD settings of the launch.
    {"launch_polarizer", &LaunchState::launch_polarizer, nullptr},
    {"launch_polarizer_mode", &LaunchState::launch_polarizer_mode, nullptr},
    {"launch_polarizer_angle", nullptr, &LaunchState::launch_polarizer_angle},
    {"launch_polarizer_azimuth", nullptr, &LaunchState::launch_polarizer_azimuth},
    {"launch_polarizer_ellipticity", nullptr, &LaunchState::launch_polarizer_ellipticity},
    {"fdtd_excitation_type", &LaunchState::fdtd_excitation_type, nullptr},
    {"fdtd_excitation_spatial", &LaunchState::fdtd_excitation_spatial, nullptr},
    {"fdtd_excitation_direction", &LaunchState::fdtd_excitation_direction, nullptr},
    {"fdtd_launch_direction", &LaunchState::fdtd_launch_direction, nullptr},
    {"wavelength", nullptr, &LaunchState::wavelength},
    {"fdtd_ramp_time", nullptr, &LaunchState::fdtd_ramp_time},
    {"fdtd_ramp_off_time", nullptr, &LaunchState::fdtd_ramp_off_time},
    {"fdtd_delay_time", nullptr, &LaunchState::fdtd_delay_time},
    {"fdtd_shutoff_time", nullptr, &LaunchState::fdtd_shutoff_time},
    {"fdtd_chirp_coef", nullptr, &LaunchState::fdtd_chirp_coef},
    {"fdtd_currentdirection_auto", &LaunchState::fdtd_currentdirection_auto, nullptr},
    {"fdtd_currentdirection_x", nullptr, &LaunchState::fdtd_currentdirection_x},
    {"fdtd_currentdirection_y", nullptr, &LaunchState::fdtd_currentdirection_y},
    {"fdtd_currentdirection_z", nullptr, &LaunchState::fdtd_currentdirection_z},
};

// neff is passed on its own because launch_profile_2d returns it; it is not taken from the
// LaunchState.
void describe(std::ostream& os, int k, const LaunchState& s, double neff) {
  os << "launch " << k << '\n';
  for (const LaunchItem& item : kLaunchItems) {
    // Both arms of the conditional become double, so an integer field reaches put() as a double of
    // the same value.
    put(os, item.name, item.int_field != nullptr ? s.*item.int_field : s.*item.double_field);
  }
  // The range and the file name below are printed only for the launch types they belong to, so a
  // reader of the output cannot count on these lines being there.
  if (s.launch_type == LAUNCH_MULTIMODE) {
    os << "mode_range " << s.mode_range.first << ' ' << s.mode_range.last << ' '
       << s.mode_range.step << '\n';
  }
  if (s.launch_type == LAUNCH_FILE) os << "launch_file " << s.launch_file << '\n';
  put(os, "neff", neff);
}

int read_field(const Command& self, const LaunchRequest& q, Io io) {
  UserData data;
  userdata_init(&data);
  // Frees the data on each way out, including the failed read. It is created after userdata_init,
  // so userdata_free is given an initialised structure even if nothing was read.
  struct Release {
    UserData* ud;
    ~Release() { userdata_free(ud); }
  } release{&data};
  sync_output(io);
  // The 0 given to run_trapped equals the reader's own failure value, so a trapped library error
  // and a read that reports failure take the same path.
  if (!run_trapped([&] { return read_field_file(q.field_file.c_str(), &data, q.order, 1); }, 0)) {
    return failure(self, "cannot use field file " + q.field_file, io);
  }
  // Without --at the header is printed and no field value; with --at it is the other way round.
  if (q.at.empty()) {
    put(io.out, "type", data.type);
    put(io.out, "nx", data.nx);
    put(io.out, "ny", data.ny);
    put(io.out, "xmin", data.x.min);
    put(io.out, "xmax", data.x.max);
    put(io.out, "ymin", data.y.min);
    put(io.out, "ymax", data.y.max);
    put(io.out, "neff", data.extra[0]);
    return kExitOk;
  }
  // The points lie flat in one vector, so 1 2 3 4 means (1, 2) and (3, 4). Testing k + 1 keeps the
  // read of the second coordinate inside the vector.
  for (std::size_t k = 0; k + 1 < q.at.size(); k += 2) {
    const UserCell v = userdata_value2(&data, q.at[k], q.at[k + 1]);
    io.out << format_number(q.at[k], 17) << ' ' << format_number(q.at[k + 1], 17) << ' '
           << format_number(v.real(), 17) << ' ' << format_number(v.imag(), 17) << '\n';
  }
  return kExitOk;
}

int run(const Command& self, const ParsedArgs& args, Io io) {
  LaunchRequest q;
  const std::string problem = read_request(args, q);
  if (!problem.empty()) return usage_error(self, problem, io);
  const bool plain_field_file = args.file.empty() && args.assignments.empty();
  // A field file on its own needs no design. When a file or assignments are given as well, the
  // design is opened first and the same function is called further down, while the session is
  // still alive.
  if (!q.field_file.empty() && plain_field_file) return read_field(self, q, io);

  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  if (!q.field_file.empty()) return read_field(self, q, io);

  std::vector<double> xs;
  std::string error;
  if (!grid_points(q, xs, error)) return failure(self, error, io);
  const int nx = static_cast<int>(xs.size());
  // Slot 0 is only filler. `field` and `work` are given the same nx + 1 elements, so one index i
  // means the same point in all three vectors.
  std::vector<double> x{0.0};  // 1-based for the launch: x[1] ... x[nx]
  x.insert(x.end(), xs.begin(), xs.end());
  // All elements start at zero, which the summing loop under --describe depends on.
  std::vector<Complex> field(x.size()), work(x.size());

  sync_output(io);
  SimGrid grid{};
  // `grid` is not used again here: the field is evaluated at the points in x, not on the grid of
  // the run parameters.
  if (!read_sim_params(design.get(), grid, nullptr)) return kExitFailure;
  // Descriptions are collected here and not written straight to io.out. If the library fails at
  // the second launch, the first one's description is not left standing alone in the output.
  std::ostringstream described;
  const bool ok = run_trapped(
      [&] {
        if (!q.describe) {
          // One call yields the field of all launches together. With --describe the launches are
          // taken one at a time instead, because each one's state and neff are needed, and their
          // profiles are added up.
          launch_field_2d(nx, x.data(), field.data(), q.z);
          return true;
        }
        for (int k = 1; k <= launch_count(); ++k) {
          // The selection has to come first: launch_profile_2d and launch_state take no launch
          // number and so work on the one selected here. Launches are counted from 1.
          launch_select(k, q.z);
          const double neff = launch_profile_2d(nx, x.data(), work.data());
          describe(described, k, launch_state(), neff);
          // `work` is used again for each launch, so its profile must be added to the sum before
          // the next round.
          for (int i = 1; i <= nx; ++i) field[i] += work[i];
        }
        return true;
      },
      false);
  if (!ok) return kExitFailure;
  io.out << described.str();
  for (int i = 1; i <= nx; ++i) {
    io.out << format_number(x[i], 17) << ' ' << format_number(field[i].real(), 17) << ' '
           << format_number(field[i].imag(), 17) << '\n';
  }
  // The plot comes after the printed values, so a failure to write it still leaves the complete
  // table in the output, with a failure status.
  if (!q.svg_file.empty()) {
    // Leaves out the filler in slot 0, so that values[i] belongs to xs[i], which still counts from
    // 0.
    const std::vector<Complex> values(field.begin() + 1, field.end());
    const std::string title =
        "launch field of " + (args.file.empty() ? std::string("the design") : args.file);
    if (std::string why; !replace_output(q.svg_file, field_plot_svg(xs, values, title), why)) {
      return failure(self, why, io);
    }
  }
  return kExitOk;
}

}  // namespace

Command launch_command() {
  // No least number of positional arguments is set, because the design file is optional here:
  // assignments alone can make up the design.
  static const Syntax syntax{
      .options = {{"--x", nullptr, "XMIN XMAX N", "N points from XMIN to XMAX", ValueType::kNumber,
                   "..i", 1, kMaxGridPoints},
                  {"--grid", nullptr, "FILE", "the points: the numbers of FILE", ValueType::kName},
                  {"--z", nullptr, "Z", "the propagation position (default 0)", ValueType::kNumber},
                  {"--describe", nullptr, "", "first print each launch's resolved parameters"},
                  {"--svg", nullptr, "FILE", "write a plot of amplitude and phase to FILE",
                   ValueType::kName},
                  {"--field-file", nullptr, "FILE", "read the field file FILE instead",
                   ValueType::kName},
                  {"--m", nullptr, "M", "the azimuthal order of a radial profile", ValueType::kInt},
                  {"--at", nullptr, "X Y ...", "print the field file's values at these points",
                   ValueType::kNumber}},
      .forms = {"[DESIGN.ind] [NAME=VALUE ...] (--x | --grid) [--z] [--describe] [--svg]",
                "[DESIGN.ind] [NAME=VALUE ...] --field-file [--m] [--at]"},
      .max_positional = 1,
  };
  // The text states the limit on N as a plain number, so a change of kMaxGridPoints has to be
  // repeated here. The same goes for the order of the header values printed by read_field.
  static constexpr const char* description =
      "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
      "design whose symbols are the assignments, reads its run parameters and prints the\n"
      "complex field of all its launches together at z = Z (default 0) over the grid, one line\n"
      "'x re im' per point: N points (at most 10000000) from XMIN to XMAX, or the numbers of\n"
      "FILE. --describe first prints each launch's resolved parameters ('launch K' and 'name\n"
      "value' lines: its profile, then its FDTD settings (polarizer, excitation, wavelength,\n"
      "ramp, delay and shut-off times, chirp, current direction), ending with the effective\n"
      "index 'neff'); --svg writes a plot of amplitude and phase against x to FILE. With\n"
      "--field-file the field file is read (a radial line profile becomes a plane, with\n"
      "azimuthal order M) and its header (type, nx, ny, xmin, xmax, ymin, ymax, neff) or its\n"
      "values 'X Y re im' at the points given are printed. Numbers are printed with %.17g. A\n"
      "library error exits 1, wrong usage 2.\n";
  return make_command("launch", "print a design's launch field over x, or read a field file",
                      syntax, description, run);
}

}  // namespace dibx::cli
