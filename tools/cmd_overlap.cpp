// The overlap command: an overlap monitor's test field sampled over a grid, and companion mode
// file names.
#include <complex>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fdtd/overlap_field.h"
#include "fdtd/time_monitor.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

using Complex = std::complex<double>;

// The options in plain form. read_request fills it and checks which of them go together, so run
// can branch on the flags without asking args again.
struct OverlapRequest {
  int monitor = 0;
  bool has_u = false, has_v = false;
  // The two ends of each range; the number of positions is kept apart in nu and nv.
  double u[2] = {0, 0}, v[2] = {0, 0};
  int nu = 0, nv = 0;
  bool absolute = false;
  bool field = false;
  bool has_companion = false;
  std::string companion;
};

// The request the options make; an empty text on success, else the usage message.
std::string read_request(const ParsedArgs& args, OverlapRequest& q) {
  q.monitor = args.integer("--monitor");
  q.has_u = args.has("--u");
  q.has_v = args.has("--v");
  for (int k = 0; k < 2; ++k) {
    // Words 0 and 1 of the option are the ends and word 2, read below as an integer, is the count.
    q.u[k] = args.number("--u", 0, k);
    q.v[k] = args.number("--v", 0, k);
  }
  q.nu = args.integer("--u", 0, 2);
  q.nv = args.integer("--v", 0, 2);
  q.absolute = args.has("--absolute");
  q.field = args.has("--field");
  q.has_companion = args.has("--companion");
  q.companion = args.text("--companion");
  // A companion name needs neither monitor nor positions, so this case returns before those are
  // demanded.
  if (q.has_companion) {
    if (args.has("--monitor") || q.has_u || q.has_v || q.absolute || q.field)
      return "--companion goes alone";
    return {};
  }
  if (!args.has("--monitor") || !q.has_u) return "give --monitor I and --u UMIN UMAX N";
  // Multiplied as double because the product can exceed an int: 100000 by 100000 is 1e10, beyond
  // 32 bits.
  if (q.has_v && double(q.nu) * q.nv > kMaxGridPoints)
    return "--u and --v give more than 10000000 points";
  return {};
}

// n points from a to b, 1-based.
std::vector<double> points(const double range[2], int n) {
  // Element 0 is filler that keeps the positions at 1 to n. The fill value also settles n = 1,
  // where the single position is the start of the range.
  std::vector<double> p(static_cast<std::size_t>(n) + 1, range[0]);
  // The n > 1 test avoids dividing by n - 1 = 0. The range factor comes first, so the division is
  // done in double: from 0 to 1 with n = 5, i = 2 gives 1 * 1 / 4 = 0.25 and i = 5 gives 1.
  for (int i = 1; i <= n && n > 1; ++i) p[i] = range[0] + (range[1] - range[0]) * (i - 1) / (n - 1);
  return p;
}

// Real and imaginary part; a negative zero prints as 0.
void put_complex(std::ostream& os, Complex value) {
  // Adding 0.0 turns -0.0 into +0.0 and leaves other values as they are.
  os << ' ' << format_number(value.real() + 0.0, 17) << ' '
     << format_number(value.imag() + 0.0, 17);
}

// A plane of nu x nv values with 1-based rows.
struct Plane {
  // Each row has nv + 1 cells, with column 0 unused, and rows[0] stays null. For nu = 2 and nv = 3
  // there are 8 cells: row 1 starts at cell 0, row 2 at cell 4, and rows[2][3] is cell 7, the
  // last.
  Plane(int nu, int nv)
      : cells(static_cast<std::size_t>(nu) * (nv + 1)), rows(static_cast<std::size_t>(nu) + 1) {
    for (int k = 1; k <= nu; ++k) rows[k] = &cells[static_cast<std::size_t>(k - 1) * (nv + 1)];
  }
  // rows points into this storage, so it must not be resized once built, and a copied Plane would
  // have rows that still point into the source.
  std::vector<Complex> cells;
  std::vector<Complex*> rows;
};

int run(const Command& self, const ParsedArgs& args, Io io) {
  OverlapRequest q;
  const std::string problem = read_request(args, q);
  if (!problem.empty()) return usage_error(self, problem, io);

  // Optional because --companion can do without a design. One is still built when a file or
  // assignments are given, and if that fails the command ends before the companion is printed.
  std::optional<DesignSession> design;
  if (!args.file.empty() || !args.assignments.empty() || !q.has_companion) {
    design.emplace(self, args.file, args.assignments, io);
    if (!*design) return design->status();
  }
  if (q.has_companion) {
    char out[256];
    io.out << companion_mode_file(q.companion.c_str(), out) << '\n';
    return kExitOk;
  }
  // Our pending output goes out before the library starts building monitors and may print messages
  // of its own.
  sync_output(io);
  std::unique_ptr<TimeMonitorSet> set =
      run_trapped([&] { return std::make_unique<TimeMonitorSet>(design->get(), 0); },
                  std::unique_ptr<TimeMonitorSet>());
  // An empty pointer is the fallback run_trapped was given for a library error.
  if (!set) return kExitFailure;
  // A number beyond the design is a fault of the design named, not of the command line.
  if (q.monitor > set->count) {
    return failure(self, beyond_design(args.file, "time monitor", q.monitor, set->count), io);
  }
  const std::vector<double> u = points(q.u, q.nu);
  const int absolute = q.absolute ? 1 : 0;
  double neff = 0;
  if (!q.has_v) {
    // As long as u, with the same unused element 0, so that index k means the same point in all
    // three.
    std::vector<Complex> e(u.size()), h(u.size());
    // With --field the call fills e alone; h keeps its zeros and is not printed.
    if (q.field) {
      set->overlap_line_field(q.monitor, q.nu, u.data(), e.data(), neff, absolute);
    } else {
      set->overlap_line(q.monitor, q.nu, u.data(), e.data(), h.data(), neff, absolute);
    }
    put(io.out, "neff", neff);
    for (int k = 1; k <= q.nu; ++k) {
      io.out << format_number(u[k], 17);
      put_complex(io.out, e[k]);
      if (!q.field) put_complex(io.out, h[k]);
      io.out << '\n';
    }
    return kExitOk;
  }
  const std::vector<double> v = points(q.v, q.nv);
  // The four planes are allocated in either mode, but with --field only ex is filled and printed.
  Plane ex(q.nu, q.nv), ey(q.nu, q.nv), hx(q.nu, q.nv), hy(q.nu, q.nv);
  const bool ok = run_trapped(
      [&] {
        if (q.field) {
          // The row pointers are passed rather than the cells, so that the callee can address a
          // point as [k][m], both from 1.
          set->overlap_plane_field(q.monitor, q.nu, q.nv, u.data(), v.data(), ex.rows.data(), neff,
                                   absolute);
        } else {
          set->overlap_plane(q.monitor, q.nu, q.nv, u.data(), v.data(), ex.rows.data(),
                             ey.rows.data(), hx.rows.data(), hy.rows.data(), neff, absolute);
        }
        return true;
      },
      false);
  if (!ok) return kExitFailure;
  // Nothing is written before the sampling has succeeded, so a failed plane leaves no 'neff' line.
  put(io.out, "neff", neff);
  // v varies fastest: the nv points of the first u come first, then those of the second.
  for (int k = 1; k <= q.nu; ++k) {
    for (int m = 1; m <= q.nv; ++m) {
      io.out << format_number(u[k], 17) << ' ' << format_number(v[m], 17);
      put_complex(io.out, ex.rows[k][m]);
      if (!q.field) {
        put_complex(io.out, ey.rows[k][m]);
        put_complex(io.out, hx.rows[k][m]);
        put_complex(io.out, hy.rows[k][m]);
      }
      io.out << '\n';
    }
  }
  return kExitOk;
}

}  // namespace

Command overlap_command() {
  // No minimum of positional words: the design file may be absent, which is why run tests
  // args.file itself.
  static const Syntax syntax{
      .options = {{"--monitor", nullptr, "I", "the time monitor", ValueType::kInt, nullptr, 1},
                  {"--u", nullptr, "UMIN UMAX N", "N positions from UMIN to UMAX",
                   ValueType::kNumber, "..i", 1, kMaxGridPoints},
                  {"--v", nullptr, "VMIN VMAX M", "and M from VMIN to VMAX for a plane",
                   ValueType::kNumber, "..i", 1, kMaxGridPoints},
                  {"--absolute", nullptr, "", "positions in design coordinates"},
                  {"--field", nullptr, "", "print only the single overlap field"},
                  {"--companion", nullptr, "NAME", "print the magnetic companion of mode file NAME",
                   ValueType::kName}},
      .forms = {"[DESIGN.ind] [NAME=VALUE ...] --monitor --u [--v] [--absolute] [--field]",
                "[DESIGN.ind] [NAME=VALUE ...] --companion"},
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Reads the design (or builds one from the assignments), builds its time monitors with\n"
      "their overlap test fields (mode files named by each monitor) and samples the test field\n"
      "of monitor I at N positions from UMIN to UMAX (and M from VMIN to VMAX for a plane),\n"
      "relative to the monitor unless --absolute. Prints 'neff N', then per point 'u e_re\n"
      "e_im h_re h_im' (line) or 'u v' and Ex Ey Hx Hy as real and imaginary parts (plane);\n"
      "--field prints only the single overlap field. A monitor without test field samples as\n"
      "zero with neff 1. --companion prints the magnetic companion of mode file NAME (an\n"
      "empty line when there is none). Numbers are printed with %.17g. A library error, or a\n"
      "monitor number the design does not have, exits 1; wrong usage 2.\n";
  return make_command("overlap",
                      "sample an overlap monitor's test field, or name a mode file's companion",
                      syntax, description, run);
}

}  // namespace dibx::cli
