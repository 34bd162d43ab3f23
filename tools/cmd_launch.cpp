// The launch command: a design's launch field over a grid, and field files.
#include <algorithm>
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
#include "tools/command_args.h"
#include "tools/design_file.h"

namespace dibx::cli {

namespace {

using Complex = std::complex<double>;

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
  bool order_given = false;
  std::vector<double> at;  // X Y pairs
};

// Parses the options of `launch`; an empty text on success, else the usage message.
std::string parse_launch(const Args& rest, LaunchRequest& q) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (a == "--x") {
      if (!take_numbers(rest, i, q.x_range, 2) || !take_numbers(rest, i, &q.points, 1) ||
          q.points < 1 || q.points > kMaxGridPoints)
        return "--x needs XMIN XMAX N (N a whole number from 1 to 10000000)";
      q.has_x = true;
    } else if (a == "--grid" || a == "--svg" || a == "--field-file") {
      if (i + 1 >= rest.size()) return a + " needs a file name";
      std::string& target = a == "--grid" ? q.grid_file : a == "--svg" ? q.svg_file : q.field_file;
      target = rest[++i];
    } else if (a == "--z") {
      if (!take_numbers(rest, i, &q.z, 1)) return "--z needs a number";
    } else if (a == "--describe") {
      q.describe = true;
    } else if (a == "--m") {
      if (!take_numbers(rest, i, &q.order, 1)) return "--m needs an integer";
      q.order_given = true;
    } else if (a == "--at") {
      double value = 0;
      while (i + 1 < rest.size() && parse_decimal(rest[i + 1], value)) {
        q.at.push_back(value);
        ++i;
      }
      if (q.at.empty() || q.at.size() % 2 != 0) return "--at needs X Y pairs";
    } else {
      return "unknown option '" + a + "'";
    }
  }
  const bool design_mode = q.has_x || !q.grid_file.empty();
  if (!q.field_file.empty()) {
    if (design_mode || q.describe || !q.svg_file.empty())
      return "--field-file goes with --m and --at only";
    return {};
  }
  if (q.order_given || !q.at.empty()) return "--m and --at go with --field-file";
  if (q.has_x == !q.grid_file.empty()) return "give one of --x XMIN XMAX N and --grid FILE";
  return {};
}

// The x values of the request: N points from XMIN to XMAX, or the numbers of the grid file.
bool grid_points(const LaunchRequest& q, std::vector<double>& x, std::string& error) {
  if (q.has_x) {
    x.resize(static_cast<std::size_t>(q.points));
    for (int i = 0; i < q.points; ++i) {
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
  while (in >> word) {
    double value = 0;
    if (!parse_decimal(word, value)) {
      error = q.grid_file + ": not a number '" + word + "'";
      return false;
    }
    x.push_back(value);
  }
  if (x.empty()) error = q.grid_file + ": no x values";
  return !x.empty();
}

// One named quantity of the launch description.
struct LaunchItem {
  const char* name;
  int LaunchState::*int_field;
  double LaunchState::*double_field;
};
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

void describe(std::ostream& os, int k, const LaunchState& s, double neff) {
  os << "launch " << k << '\n';
  for (const LaunchItem& item : kLaunchItems) {
    put(os, item.name, item.int_field != nullptr ? s.*item.int_field : s.*item.double_field);
  }
  if (s.launch_type == LAUNCH_MULTIMODE) {
    os << "mode_range " << s.mode_range.first << ' ' << s.mode_range.last << ' '
       << s.mode_range.step << '\n';
  }
  if (s.launch_type == LAUNCH_FILE) os << "launch_file " << s.launch_file << '\n';
  put(os, "neff", neff);
}

int field_file(const Command& self, const LaunchRequest& q, Io io) {
  UserData data;
  userdata_init(&data);
  struct Release {
    UserData* ud;
    ~Release() { userdata_free(ud); }
  } release{&data};
  sync_output(io);
  if (!run_trapped([&] { return read_field_file(q.field_file.c_str(), &data, q.order, 1); }, 0)) {
    io.err << "dataindexbx " << self.name << ": cannot use field file " << q.field_file << '\n';
    return kExitFailure;
  }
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
  for (std::size_t k = 0; k + 1 < q.at.size(); k += 2) {
    const UserCell v = userdata_value2(&data, q.at[k], q.at[k + 1]);
    io.out << format_number(q.at[k], 17) << ' ' << format_number(q.at[k + 1], 17) << ' '
           << format_number(v.real(), 17) << ' ' << format_number(v.imag(), 17) << '\n';
  }
  return kExitOk;
}

}  // namespace

int cmd_launch(const Args& args, Io io) {
  const Command& self = command("launch");
  std::string file;
  Args assignments, rest;
  int status = kExitUsage;
  if (!split_args(self, args, file, assignments, rest, io, status)) return status;
  LaunchRequest q;
  const std::string problem = parse_launch(rest, q);
  if (!problem.empty()) return usage_error(self, problem, io);
  if (!q.field_file.empty() && file.empty() && assignments.empty()) return field_file(self, q, io);

  CircuitPtr design = load_design(self, file, assignments, io, status);
  if (!design) return status;
  const CurrentDesign current(design.get());
  if (!q.field_file.empty()) return field_file(self, q, io);

  std::vector<double> xs;
  std::string error;
  if (!grid_points(q, xs, error)) {
    io.err << "dataindexbx launch: " << error << '\n';
    return kExitFailure;
  }
  const int nx = static_cast<int>(xs.size());
  std::vector<double> x(xs.size() + 1);  // 1-based for the launch: x[1] ... x[nx]
  std::copy(xs.begin(), xs.end(), x.begin() + 1);
  std::vector<Complex> field(x.size()), work(x.size());

  sync_output(io);
  SimGrid grid{};
  if (!read_sim_params(design.get(), grid, nullptr)) return kExitFailure;
  std::ostringstream described;
  const bool ok = run_trapped(
      [&] {
        if (!q.describe) {
          launch_field_2d(nx, x.data(), field.data(), q.z);
          return true;
        }
        for (int k = 1; k <= launch_count(); ++k) {
          launch_select(k, q.z);
          const double neff = launch_profile_2d(nx, x.data(), work.data());
          describe(described, k, launch_state(), neff);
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
  if (!q.svg_file.empty()) {
    const std::vector<Complex> values(field.begin() + 1, field.end());
    const std::string title =
        "launch field of " + (file.empty() ? std::string("the design") : file);
    if (std::string why; !replace_output(q.svg_file, field_plot_svg(xs, values, title), why)) {
      io.err << "dataindexbx launch: " << shown(why) << '\n';
      return kExitFailure;
    }
  }
  return kExitOk;
}

}  // namespace dibx::cli
