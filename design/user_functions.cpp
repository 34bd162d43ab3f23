// User-function data of a design: data files read, expressions sampled within the design's
// budget, grating parameters evaluated (build_user_function_data, design/layout.h).
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "circuit/limits.h"
#include "circuit/param.h"
#include "design/layout.h"
#include "geometry/context.h"
#include "geometry/taper.h"
#include "runtime/error.h"
#include "runtime/numeric.h"
#include "runtime/text.h"
#include "symbols/design_handle.h"
#include "symbols/evaluator.h"
#include "symbols/symtab.h"
#include "symbols/userdata.h"

namespace dibx {
namespace {

// Symbols x, y and z of a circuit set per sample; what the circuit held under those names
// before comes back when the sampling ends (also when an error unwinds it).
class SampleVariables {
 public:
  explicit SampleVariables(Circuit& circuit) : circuit_(circuit) {
    const SymbolTable table = circuit_symbols(circuit_);
    for (int v = 0; v < 3; ++v) {
      saved_[v] = symtab_get_record(table, kNames[v]);
      if (!symtab_set_value(table, kNames[v], 0)) return;  // reported: table full
    }
    ready_ = true;
  }
  ~SampleVariables() {
    const SymbolTable table = circuit_symbols(circuit_);
    for (int v = 0; v < 3; ++v) {
      if (saved_[v].found) {
        symtab_set_record(table, kNames[v], saved_[v].record);
      } else {
        symtab_delete(table, kNames[v]);
      }
    }
  }
  SampleVariables(const SampleVariables&) = delete;
  SampleVariables& operator=(const SampleVariables&) = delete;

  // Evaluates `text` with x, y, z set; a failure raises "invalid expression: %s.".
  double eval(const char* text, double x, double y, double z) {
    if (!ready_) return 0;
    const double values[3] = {x, y, z};
    // Rows move when names are inserted, so they are found again for every sample; the
    // lookups are binary searches over the sorted table.
    const SymbolTable table = circuit_symbols(circuit_);
    for (int v = 0; v < 3; ++v) {
      const FindResult found = symtab_find(table, kNames[v]);
      SymbolEntry& entry = circuit_.symbols[found.index];
      entry.value = values[v];
      entry.text[0] = '\0';
    }
    const double value = eval_expression(circuit_.symbol_count, circuit_.symbols, text);
    if (eval_error() != kEvalOk) fail_error("invalid expression: %s.", text);
    return value;
  }

 private:
  static constexpr const char* kNames[3] = {"x", "y", "z"};
  Circuit& circuit_;
  RecordResult saved_[3] = {};
  bool ready_ = false;
};

// Evaluates a parameter over the circuit's own symbols; failure raises.
double eval_over(Circuit& circuit, Param& param) {
  if (param.text[0] == '\0') return param.value;
  param.value = eval_expression(circuit.symbol_count, circuit.symbols, param.text);
  if (eval_error() != kEvalOk) fail_error("invalid expression: %s.", param.text);
  return param.value;
}

int sample_count(Circuit& circuit, Param& points) {
  const double value = eval_over(circuit, points);
  // x + 0.5 truncated, saturating at the int range.
  return trunc_int(value + 0.5);
}

struct UserDataDeleter {
  void operator()(UserData* data) const noexcept {
    userdata_free(data);
    delete data;
  }
};
using UserDataPtr = std::unique_ptr<UserData, UserDataDeleter>;

UserDataPtr new_user_data() {
  UserDataPtr data(new UserData);
  userdata_init(data.get());
  return data;
}

// A data file that cannot be read is reported by the read and leaves the function without
// data, as a circuit reference that cannot be read is skipped.
UserDataPtr load_data_file(Circuit& circuit, const UserFunction& f) {
  const SymbolTable table = circuit_symbols(circuit);
  const char* name = expand_symbol_ref(f.source, &table);
  UserDataPtr data = new_user_data();
  const int read = run_trapped([&] { return userdata_read(data.get(), name); }, 0);
  if (!read) return nullptr;
  return data;
}

double axis_sample(double min, double max, int n, int i) noexcept {
  return min + (i - 1) * (max - min) / (n > 1 ? n - 1 : 1);
}

// What sampling the user functions of one design may cost: samples evaluated and bytes held
// (settings MAX_USERFUNCTION_SAMPLES and MAX_USERFUNCTION_MB), and the samples of any one
// function (kMaxSamples). Every count is charged before it sizes anything.
class SampleBudget {
 public:
  // Upper bound on the samples of one sampled function.
  static constexpr double kMaxSamples = double(std::int64_t{1} << 26);

  // Charges a function of `dims` dimensions with counts n[0..dims). A count below 1 is
  // charged as 1: the data object refuses it before anything is sized. Raises the budget
  // message (or "out of memory." beyond one function's cap) when the charge does not fit.
  void charge(int dims, const int* n) {
    double samples = 1;
    double cells = 1;  // with the padding the data object keeps around each axis
    for (int d = 0; d < dims; ++d) {
      const double count = n[d] < 1 ? 1 : n[d];
      samples *= count;
      cells *= count + 2;
    }
    // Per cell at most: the sample as evaluated, a row pointer, and the data object's cells
    // (values and differences for one dimension, one cell otherwise).
    const double per_cell = 2 * sizeof(double) + (dims == 1 ? 2 : 1) * sizeof(UserCell);
    const double bytes = cells * per_cell;
    samples_ += samples;
    bytes_ += bytes;
    const CapacityLimits& limits = capacity_limits();
    if (samples_ > limits.max_userfunction_samples) {
      fail_error(kSampleBudgetExceeded, "MAX_USERFUNCTION_SAMPLES",
                 limits.max_userfunction_samples);
    }
    if (bytes_ > double(limits.max_userfunction_mb) * 1048576) {
      fail_error(kSampleBudgetExceeded, "MAX_USERFUNCTION_MB", limits.max_userfunction_mb);
    }
    if (samples > kMaxSamples) fail_out_of_memory();
  }

 private:
  double samples_ = 0;
  double bytes_ = 0;
};

// A 1-D expression sampled along x; with `zero_ends` the first and last samples are 0.
UserDataPtr sample_1d(SampleVariables& vars, const UserFunction& f, bool zero_ends) {
  const int nx = f.nx;
  UserDataPtr data = new_user_data();
  if (nx < 1) {  // refused (and reported) before anything is sized
    userdata_from_samples(data.get(), nx, f.xmin, f.xmax, static_cast<const double*>(nullptr));
    return nullptr;
  }
  std::vector<double> samples(static_cast<std::size_t>(nx) + 1);
  for (int i = 1; i <= nx; ++i) {
    samples[i] = vars.eval(f.source, axis_sample(f.xmin, f.xmax, nx, i), 0, 0);
    if (zero_ends && (i == 1 || i == nx)) samples[i] = 0;
  }
  if (!userdata_from_samples(data.get(), nx, f.xmin, f.xmax, samples.data())) return nullptr;
  return data;
}

bool on_edge(int i, int n) noexcept { return i == 1 || i == n; }

UserDataPtr sample_2d(SampleVariables& vars, const UserFunction& f) {
  const int nx = f.nx;
  const int ny = f.ny;
  UserDataPtr data = new_user_data();
  if (nx < 1 || ny < 1) {  // refused (and reported) before anything is sized
    userdata_from_samples(data.get(), nx, f.xmin, f.xmax, ny, f.ymin, f.ymax,
                          static_cast<const double* const*>(nullptr));
    return nullptr;
  }
  std::vector<double> storage(static_cast<std::size_t>(nx) * ny);
  std::vector<const double*> rows(static_cast<std::size_t>(nx) + 1, nullptr);
  for (int i = 1; i <= nx; ++i) {
    double* row = storage.data() + static_cast<std::size_t>(i - 1) * ny - 1;  // 1-based
    rows[i] = row;
    const double x = axis_sample(f.xmin, f.xmax, nx, i);
    for (int j = 1; j <= ny; ++j) {
      const double y = axis_sample(f.ymin, f.ymax, ny, j);
      row[j] = on_edge(i, nx) || on_edge(j, ny) ? 0 : vars.eval(f.source, x, y, 0);
    }
  }
  if (!userdata_from_samples(data.get(), nx, f.xmin, f.xmax, ny, f.ymin, f.ymax, rows.data())) {
    return nullptr;
  }
  return data;
}

UserDataPtr sample_3d(SampleVariables& vars, const UserFunction& f) {
  const int nx = f.nx;
  const int ny = f.ny;
  const int nz = f.nz;
  UserDataPtr data = new_user_data();
  if (nx < 1 || ny < 1 || nz < 1) {  // refused (and reported) before anything is sized
    userdata_from_samples(data.get(), nx, f.xmin, f.xmax, ny, f.ymin, f.ymax, nz, f.zmin, f.zmax,
                          static_cast<const double* const* const*>(nullptr));
    return nullptr;
  }
  const std::size_t row_count = static_cast<std::size_t>(ny) + 1;
  std::vector<double> storage(static_cast<std::size_t>(nx) * ny * nz);
  std::vector<const double*> rows(static_cast<std::size_t>(nx) * row_count);
  std::vector<const double* const*> planes(static_cast<std::size_t>(nx) + 1, nullptr);
  for (int i = 1; i <= nx; ++i) {
    const double** plane = rows.data() + static_cast<std::size_t>(i - 1) * row_count;
    planes[i] = plane;
    const double x = axis_sample(f.xmin, f.xmax, nx, i);
    for (int j = 1; j <= ny; ++j) {
      double* row = storage.data() + (static_cast<std::size_t>(i - 1) * ny + (j - 1)) * nz - 1;
      plane[j] = row;
      const double y = axis_sample(f.ymin, f.ymax, ny, j);
      for (int k = 1; k <= nz; ++k) {
        const double z = axis_sample(f.zmin, f.zmax, nz, k);
        row[k] =
            on_edge(i, nx) || on_edge(j, ny) || on_edge(k, nz) ? 0 : vars.eval(f.source, x, y, z);
      }
    }
  }
  if (!userdata_from_samples(data.get(), nx, f.xmin, f.xmax, ny, f.ymin, f.ymax, nz, f.zmin, f.zmax,
                             planes.data())) {
    return nullptr;
  }
  return data;
}

// True when `letter` stands alone in `text`: neither neighbour is a letter or digit.
bool mentions_variable(const char* text, char letter) noexcept {
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != letter) continue;
    const bool before = i > 0 && is_ascii_alnum(text[i - 1]);
    const bool after = i + 1 < length && is_ascii_alnum(text[i + 1]);
    if (!before && !after) return true;
  }
  return false;
}

void set_counts(Circuit& circuit, UserFunction& f, int dimensions) {
  f.nx = sample_count(circuit, f.xpoints);
  if (dimensions > 1) f.ny = sample_count(circuit, f.ypoints);
  if (dimensions > 2) f.nz = sample_count(circuit, f.zpoints);
}

}  // namespace

void build_user_function_data(Circuit& circuit) {
  assert(trap_armed());
  const int count = capacity_limits().max_user_functions;
  int min_steps = 0;
  SampleBudget budget;
  for (int n = 0; n < count; ++n) {
    UserFunction& f = circuit.user_tapers[n];
    UserData*& slot = circuit.user_taper_data[n];
    if (f.type == UF_DATAFILE && !slot) {
      slot = load_data_file(circuit, f).release();
    } else if (f.type == UF_EXPRESSION && !slot) {
      set_counts(circuit, f, 1);
      budget.charge(1, &f.nx);
      SampleVariables vars(circuit);
      slot = sample_1d(vars, f, false).release();
    } else if (f.type == UF_GRATING) {
      for (Param* p : {&f.gr_phase, &f.gr_period, &f.gr_duty, &f.gr_bias, &f.gr_apodization_coef,
                       &f.gr_chirp_coef}) {
        eval_over(circuit, *p);
      }
    }
    if (f.type != UF_NONE && f.nx > min_steps) min_steps = f.nx;
  }
  for (int n = 0; n < count; ++n) {
    UserFunction& f = circuit.user_profiles[n];
    UserData*& slot = circuit.user_profile_data[n];
    if (slot) continue;
    if (f.type == UF_DATAFILE) {
      slot = load_data_file(circuit, f).release();
    } else if (f.type == UF_EXPRESSION) {
      const int dimensions = mentions_variable(f.source, 'z')   ? 3
                             : mentions_variable(f.source, 'y') ? 2
                                                                : 1;
      set_counts(circuit, f, dimensions);
      const int counts[3] = {f.nx, f.ny, f.nz};
      budget.charge(dimensions, counts);
      SampleVariables vars(circuit);
      slot = (dimensions == 1   ? sample_1d(vars, f, true)
              : dimensions == 2 ? sample_2d(vars, f)
                                : sample_3d(vars, f))
                 .release();
    }
  }
  set_min_outline_steps(min_steps);
  set_geometry_circuit(&circuit);
}

}  // namespace dibx
