#include "fdtd/electrodes.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/limits.h"
#include "design/evaluate.h"
#include "geometry/component_props.h"
#include "geometry/extent.h"
#include "runtime/error.h"
#include "runtime/file_io.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"
#include "runtime/process.h"
#include "symbols/design_handle.h"
#include "symbols/userdata.h"

namespace dibx {
namespace {

struct UserDataDelete {
  void operator()(UserData* ud) const {
    userdata_free(ud);
    delete ud;
  }
};
using UserDataPtr = std::unique_ptr<UserData, UserDataDelete>;

// Process-wide state: the groups, the result grids they point at, and scratch for the index
// update (kept to avoid allocating on every propagation step).
struct ElectrodeState {
  Circuit* design = nullptr;  // the design the groups were built from
  std::vector<ElectrodeGroup> groups;
  std::vector<UserDataPtr> results;  // owners of groups[k].result
  std::vector<UserLocus> column_loci, row_loci;
};

ElectrodeState& state() {
  static ElectrodeState s;
  return s;
}

// Entry k (1-based) of a pathway, stored at components[k - 1].
int pathway_entry_count(const Pathway& p) noexcept {
  return std::clamp(p.count, 0, kPathwayComponents);
}

const Component* electrode(const Circuit& design, int number) noexcept {
  const Component* c = circuit_component(&design, number);
  return c && c->electrode_type != 0 ? c : nullptr;
}

// The z extent of a component without widths.
Box z_extent(const Component& c) {
  Box box = empty_box();
  component_extent(c, 0, box);
  return box;
}

// A parameter's number: its text evaluated, or its value when the text is empty. An
// expression that fails raises "invalid expression: %s.".
double param_number(const Param& param) {
  Param copy = param;
  evaluate_param(copy);
  return copy.value;
}

void append(std::string& out, double value) { out += format_number(value, 10); }

// Runs `work` under a trap; false when it raised an error (already reported).
template <class Work>
bool trapped(Work&& work) {
  return run_trapped(
      [&] {
        work();
        return true;
      },
      false);
}

// The group's mean lateral member position at z.
double mean_x(const ElectrodeGroup& g, const Circuit* design, double z) {
  double sum = 0.0;
  int n = 0;
  for (const int m : g.members) {
    if (const Component* c = circuit_component(design, m)) {
      sum += component_x(*c, z);
      ++n;
    }
  }
  return n ? sum / n : 0.0;
}

bool in_span(const ElectrodeGroup& g, double z) noexcept {
  return z >= std::min(g.zmin, g.zmax) && z <= std::max(g.zmin, g.zmax);
}

// Calls fn(group, shift) for every group with a result whose span holds z.
template <class Fn>
void for_active_groups(double z, Fn&& fn) {
  for (const ElectrodeGroup& g : state().groups) {
    if (!g.result || !g.result->grid || !in_span(g, z)) continue;
    fn(*g.result, mean_x(g, state().design, z) - g.reference_x);
  }
}

// Locates every column (x less shift) and row of the grid once; then value(i, j) is the
// result's real part interpolated exactly as userdata_value2 does.
class Lookup {
 public:
  Lookup(const UserData& ud, int nx, int ny, const double* x, const double* y, int centred,
         double shift)
      : ud_(ud), cols_(state().column_loci), rows_(state().row_loci) {
    cols_.resize(std::size_t(nx) + 1);
    rows_.resize(std::size_t(ny) + 1);
    for (int i = 1; i <= nx; ++i) {
      const double xi = centred ? (x[i - 1] + x[i]) / 2 : x[i];
      cols_[std::size_t(i)] = userdata_locate(&ud, 0, xi - shift);
    }
    for (int j = 1; j <= ny; ++j) {
      rows_[std::size_t(j)] = userdata_locate(&ud, 1, centred ? (y[j - 1] + y[j]) / 2 : y[j]);
    }
  }
  double value(int i, int j) const {
    const UserLocus lx = cols_[std::size_t(i)], ly = rows_[std::size_t(j)];
    const UserCell* a = ud_.grid[lx.i];
    const UserCell* b = ud_.grid[lx.i + 1];
    return (1 - lx.f) * ((1 - ly.f) * a[ly.i].real() + ly.f * a[ly.i + 1].real()) +
           lx.f * ((1 - ly.f) * b[ly.i].real() + ly.f * b[ly.i + 1].real());
  }

 private:
  const UserData& ud_;
  std::vector<UserLocus>& cols_;
  std::vector<UserLocus>& rows_;
};

}  // namespace

void reset_electrode_state() {
  ElectrodeState& s = state();
  s.groups.clear();
  s.results.clear();
  s.column_loci.clear();
  s.row_loci.clear();
  s.design = nullptr;
}

int electrode_group_count() noexcept { return static_cast<int>(state().groups.size()); }

const ElectrodeGroup* electrode_group(int group) noexcept {
  if (group < 1 || group > electrode_group_count()) return nullptr;
  return &state().groups[std::size_t(group - 1)];
}

int electrode_groups(Circuit& design) {
  reset_electrode_state();
  ElectrodeState& s = state();
  // Groups name components of their design: they go when the design is emptied or freed.
  static const bool hooked = add_circuit_release_hook([](const Circuit* released) noexcept {
    if (released && released == state().design) reset_electrode_state();
  });
  (void)hooked;
  s.design = &design;
  const int count = design.component_count;
  std::vector<char> marked(std::size_t(std::max(count, 0)) + 1, 0);
  const auto add_group = [&](int pathway, std::vector<int>&& members) {
    s.groups.push_back({pathway, std::move(members), 0.0, 0.0, 0.0, nullptr});
  };
  for (int p = 1; design.pathways && p <= design.pathway_count; ++p) {
    const Pathway& path = design.pathways[p];
    std::vector<int> members;
    for (int k = 0; k < pathway_entry_count(path); ++k) {
      const int n = path.components[k];
      if (!electrode(design, n)) continue;
      members.push_back(n);
      marked[std::size_t(n)] = 1;
    }
    if (!members.empty()) add_group(p, std::move(members));
  }
  std::vector<int> rest;
  for (int n = 1; n <= count; ++n) {
    if (electrode(design, n) && !marked[std::size_t(n)]) rest.push_back(n);
  }
  if (!rest.empty()) add_group(design.pathway_count + 1, std::move(rest));

  for (ElectrodeGroup& g : s.groups) {
    double sum = 0.0;
    bool first = true;
    for (const int n : g.members) {
      const Component& c = *circuit_component(&design, n);
      const Box box = z_extent(c);
      if (first) {
        g.zmin = box.zmin;
        g.zmax = box.zmax;
        first = false;
      }
      sum += component_x(c, box.zmin);
    }
    g.reference_x = sum / static_cast<double>(g.members.size());
  }
  return electrode_group_count();
}

int write_electrode_layers(const char* base, Circuit& design) {
  const ElectrodeLayerTable* table = design.electrode_layers;
  if (!table) return 0;
  std::string text = "ElectrodeLayerFormat1\n";
  const int count = std::clamp(table->count, 0, kElectrodeLayers);
  text += std::to_string(count) + '\n';
  const bool ok = trapped([&] {
    for (int k = 0; k < count; ++k) {
      const ElectrodeLayer& l = table->layers[k];
      const Param* fields[] = {&l.height, &l.epsx, &l.epsy, &l.rx, &l.ry, &l.n0};
      for (const Param* f : fields) {
        if (f != fields[0]) text += ' ';
        append(text, param_number(*f));
      }
      text += '\n';
    }
  });
  return ok && replace_file_atomically(std::string(base) + ".lyr", text) ? 1 : 0;
}

int write_electrode_sources(const char* base, Circuit& design, int group) {
  const ElectrodeGroup* g = electrode_group(group);
  if (!g) return 0;
  std::string text = "ElectrodeSourceFormat1\n" + std::to_string(g->members.size()) + '\n';
  const bool ok = trapped([&] {
    for (const int n : g->members) {
      const Component& c = *circuit_component(&design, n);
      const double z = z_extent(c).zmin;
      for (const double v : {component_x(c, z), component_y(c, z), horizontal_width(c, z),
                             component_height(c, z), param_number(c.electrode_parameter)}) {
        append(text, v);
        text += ' ';
      }
      text += std::to_string(c.electrode_type) + '\n';
    }
  });
  return ok && replace_file_atomically(std::string(base) + ".src", text) ? 1 : 0;
}

std::string electrode_solver_command(Circuit& design, const char* options, const char* base) {
  const SymbolTable symbols = circuit_symbols(design);
  const auto real = [&](const char* name, double fallback) {
    return symtab_get_value_or(symbols, name, fallback);
  };
  std::string cmd = std::string("poisson") + (options ? options : "");
  cmd += " -tol" + format_number(real("electrode_tol", 1e-4));
  cmd += " -dx" + format_number(real("electrode_dx", 0.5));
  cmd += " -dy" + format_number(real("electrode_dy", 0.5)) + ' ';
  const auto given = [](double v) { return !is_unbounded(v); };
  const auto range = [&](const char* option, const char* low, const char* high) {
    const double a = real(low, kUnbounded), b = real(high, kUnbounded);
    if (given(a) && given(b)) cmd += option + format_number(a) + ',' + format_number(b) + ' ';
  };
  range("-x", "electrode_xmin", "electrode_xmax");
  range("-y", "electrode_ymin", "electrode_ymax");
  static constexpr const char* kSingles[][2] = {
      {"-bl", "electrode_bc_left"}, {"-br", "electrode_bc_right"}, {"-bb", "electrode_bc_bottom"},
      {"-bt", "electrode_bc_top"},  {"-q", "electrode_q"},         {"-a", "electrode_a"}};
  for (const auto& single : kSingles) {
    const double v = real(single[1], kUnbounded);
    if (given(v)) cmd += single[0] + format_number(v) + ' ';
  }
  // The settings bound what a design may ask for.
  const CapacityLimits& limits = capacity_limits();
  const int iterations = std::min(symtab_get_int_or(symbols, "electrode_iterations", -1),
                                  limits.max_electrode_iterations);
  const int kr = symtab_get_int_or(symbols, "electrode_kr", -1);
  if (iterations > 0) cmd += "-m" + std::to_string(iterations) + ' ';
  if (kr > 0) cmd += "-k" + std::to_string(kr) + ' ';
  cmd += "-n" + std::to_string(limits.max_electrode_nodes) + ' ';
  return cmd + (base ? base : "");
}

int run_electrode_solver(Circuit& design, const char* base, const char* options) {
  const std::string command = electrode_solver_command(design, options, base);
  // A stale result of an earlier group or run must never pass for this run's.
  std::remove((std::string(base ? base : "") + ".ipf").c_str());
  log_printf("spawning cmd=%s!\n", command.c_str());
  // Reports stay here: the caller goes on with its next group.
  const auto failed = [](const char* message) {
    trapped([&] { raise_error("%s", message); });
    return 1;
  };
  const auto failed_code = [](int code) {
    trapped([&] { raise_error("Error in electrode/heater utility, code=%d", code); });
    return 1;
  };
  // A window the design gives is measured here, so that the message names the setting; the
  // solver applies the same cap (-n) to a window of its own choosing.
  const SymbolTable symbols = circuit_symbols(design);
  const auto nodes = [&](const char* low, const char* high, const char* step, double fallback) {
    const double a = symtab_get_value_or(symbols, low, kUnbounded);
    const double b = symtab_get_value_or(symbols, high, kUnbounded);
    const double d = symtab_get_value_or(symbols, step, fallback);
    return is_unbounded(a) || is_unbounded(b) || !(d > 0) ? 0.0 : std::floor((b - a) / d) + 1;
  };
  const double grid = nodes("electrode_xmin", "electrode_xmax", "electrode_dx", 0.5) *
                      nodes("electrode_ymin", "electrode_ymax", "electrode_dy", 0.5);
  const int max_nodes = capacity_limits().max_electrode_nodes;
  if (grid > max_nodes) {
    trapped([&] { raise_error(kElectrodeGridTooLarge, grid, max_nodes); });
    return 1;
  }
  const int seconds = capacity_limits().max_electrode_seconds;
  const int started = spawn_waiting_at_most(command.c_str(), kSpawnWait, seconds);
  if (started < 0) return failed("Could not spawn electrode/heater utility");
  if (started > 0) {
    trapped([&] { raise_error(kElectrodeTimeLimit, seconds); });
    return 1;
  }
  const int code = last_process();
  if (code & 0x20) {
    if ((code & 0x1f) == 1)
      return failed("Maximum iterations exceeded in electrode/heater utility");
    return failed_code(code & 0x1f);
  }
  // Statuses of 128 and above without bit 0x20 are deaths by a signal (128 + signal).
  if (code >= 128) return failed_code(code);
  return 0;
}

namespace {

// True when the axes and every value of a two-dimensional result are finite.
bool all_finite(const UserData& ud) {
  for (double v : {ud.x.min, ud.x.max, ud.y.min, ud.y.max}) {
    if (!std::isfinite(v)) return false;
  }
  if (!ud.grid) return true;
  for (int i = 1; i <= ud.nx; ++i) {
    for (int j = 1; j <= ud.ny; ++j) {
      if (!std::isfinite(ud.grid[i][j].real()) || !std::isfinite(ud.grid[i][j].imag())) {
        return false;
      }
    }
  }
  return true;
}

// A folder of its own for one set-up's work files, made in the working directory as
// "btmp.XXXXXX" (a name without blanks, since it goes on the solver's command line) and
// removed with what it holds when the object goes: runs in one folder never share files.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = std::string(kElectrodeBase) + ".XXXXXX";
    if (::mkdtemp(pattern.data())) {
      path_ = std::move(pattern);
    } else {
      error_ = errno;
    }
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder() {
    std::error_code ec;
    if (made()) std::filesystem::remove_all(path_, ec);
  }
  bool made() const noexcept { return !path_.empty(); }
  int error() const noexcept { return error_; }
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
  int error_ = 0;
};

}  // namespace

void electrode_setup() {
  Circuit* design = current_design();
  if (!design) return;
  if (symtab_get_int_or(circuit_symbols(*design), "electrode_enable", 1) == 0) return;
  const int groups = electrode_groups(*design);
  if (groups == 0) return;
  const WorkFolder work;
  if (!work.made()) {
    trapped([&] { raise_error(kElectrodeNoWorkFolder, std::strerror(work.error())); });
    return;
  }
  const std::string base = work.path() + "/" + kElectrodeBase;
  if (!write_electrode_layers(base.c_str(), *design)) return;
  const std::string result_name = base + ".ipf";
  for (int i = 1; i <= groups; ++i) {
    if (!write_electrode_sources(base.c_str(), *design, i)) break;
    if (run_electrode_solver(*design, base.c_str(), " -op0 -oe0") != 0) continue;
    UserDataPtr result(new UserData);
    userdata_init(result.get());
    // A missing or malformed result is reported by the reader and leaves the group without.
    int read = 0;
    if (!trapped([&] { read = userdata_read(result.get(), result_name.c_str()); }) || !read)
      continue;
    if (!all_finite(*result)) {
      trapped([&] { raise_error(kElectrodeResultNotFinite, result_name.c_str()); });
      continue;
    }
    state().groups[std::size_t(i - 1)].result = result.get();
    state().results.push_back(std::move(result));
  }
}

void electrode_add_index(int nx, int ny, const double* x, const double* y, double* const* grid,
                         double z, int centred, int squared) {
  for_active_groups(z, [&](const UserData& ud, double shift) {
    const Lookup lookup(ud, nx, ny, x, y, centred, shift);
    for (int i = 1; i <= nx; ++i) {
      double* row = grid[i];
      for (int j = 1; j <= ny; ++j) {
        const double v = lookup.value(i, j);
        if (!squared) {
          row[j] += v;
        } else if (v != 0.0 && row[j] >= 0.0) {
          const double n = std::sqrt(row[j]) + v;
          row[j] = n * n;
        }
      }
    }
  });
}

void electrode_add_index_complex(int nx, int ny, const double* x, const double* y,
                                 std::complex<double>* const* grid, double z, int centred,
                                 int squared) {
  for_active_groups(z, [&](const UserData& ud, double shift) {
    const Lookup lookup(ud, nx, ny, x, y, centred, shift);
    for (int i = 1; i <= nx; ++i) {
      std::complex<double>* row = grid[i];
      for (int j = 1; j <= ny; ++j) {
        const double v = lookup.value(i, j);
        if (v == 0.0) continue;
        if (!squared) {
          row[j] += v;
          continue;
        }
        const std::complex<double> n = std::sqrt(row[j]);
        const double a = n.real() + v, b = n.imag();
        row[j] = {a * a - b * b, 2 * a * b};
      }
    }
  });
}

}  // namespace dibx
