#include "design/layout.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "circuit/param.h"
#include "design/evaluate.h"
#include "design/references.h"
#include "design/segment_polygon.h"
#include "design/source_place.h"
#include "geometry/context.h"
#include "geometry/taper.h"
#include "runtime/error.h"
#include "runtime/markers.h"
#include "runtime/numeric.h"
#include "runtime/text.h"
#include "symbols/design_handle.h"
#include "symbols/evaluator.h"
#include "symbols/symtab.h"
#include "symbols/userdata.h"

namespace dibx {
namespace {

constexpr double kRad = kDegree;
constexpr double kDeg = kRadian;

enum Axis : int { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };

struct ResolutionState {
  int depth[3] = {0, 0, 0};
};

ResolutionState& resolution() noexcept {
  static ResolutionState s;
  return s;
}

CoordRef& ref_of(EndPoint& end, int axis) noexcept {
  return axis == kAxisX ? end.x_ref : axis == kAxisY ? end.y_ref : end.z_ref;
}

Param& coord_of(EndPoint& end, int axis) noexcept {
  return axis == kAxisX ? end.x : axis == kAxisY ? end.y : end.z;
}

bool is_arc(const Component& c) noexcept {
  return c.type == kSegment && c.segment.position_taper == TAPER_ARC;
}

// Resolves coordinate `axis` of end point `e` of component `n` (Algorithm of placement).
class Placer {
 public:
  explicit Placer(Circuit& circuit) : circuit_(circuit) {}

  void resolve(int n, int e, int axis) {
    EndPoint& point = endpoint(n, e);
    CoordRef& ref = ref_of(point, axis);
    if (ref.resolved) return;
    int& depth = resolution().depth[axis];
    if (++depth > kMaxResolutionDepth) {
      depth = 0;
      fail_error("Circular references found, cannot resolve circuit layout");
    }
    if (ref.kind != kCoordAbsolute) {
      const int m = ref.component;
      const int f = ref.end;
      if (!circuit_component(&circuit_, m) || (f != kBegin && f != kEnd)) {
        static constexpr const char* kKeys[2][3] = {{"begin.x", "begin.y", "begin.z"},
                                                    {"end.x", "end.y", "end.z"}};
        fail_error("Invalid reference to component %d.\n%s", m,
                   component_place(circuit_, n, kKeys[e == kEnd][axis]).c_str());
      }
      resolve(m, f, axis);
      EndPoint& other = endpoint(m, f);
      double value = 0;
      if (ref.kind == kCoordRelative) {
        value = coord_of(other, axis).value + ref.offset.value;
      } else if (ref.kind == kCoordAngle && axis != kAxisY) {
        const int across = axis == kAxisX ? kAxisZ : kAxisX;
        resolve(n, e, across);
        resolve(m, f, across);
        const double run = coord_of(point, across).value - coord_of(other, across).value;
        const double slope = std::tan(ref.offset.value * kRad);
        value = coord_of(other, axis).value + (axis == kAxisX ? run * slope : run / slope);
      } else {
        fail_error("Internal Error: unknown reference type.");
      }
      if (!std::isfinite(value)) {
        fail_error("Invalid coordinate in component %d.", n);
      }
      coord_of(point, axis).value = value;
    }
    ref.resolved = 1;
    --depth;
  }

 private:
  EndPoint& endpoint(int n, int e) noexcept {
    return circuit_component(&circuit_, n)->endpoints[e];
  }

  Circuit& circuit_;
};

int endpoint_count(const Component& c) noexcept {
  return c.endpoint_count < 0 ? 0 : c.endpoint_count > 2 ? 2 : c.endpoint_count;
}

void clear_ref(CoordRef& ref) noexcept {
  ref.kind = kCoordAbsolute;
  ref.component = 0;
  ref.end = 0;
  set_param(ref.offset, 0);
}

// The centre and the missing angle of an arc given by a fixed point (x0, z0), the other
// point (x1, z1) and the tangent angle at the fixed point (degrees). Returns the signed
// radius; 0 when the points and the angle leave no circle.
struct Circle {
  double r;
  double xc;
  double zc;
  double other_angle;  // at (x1, z1)
};

Circle circle_from_tangent(double x0, double z0, double x1, double z1, double angle) noexcept {
  const double a = x1 - x0;
  const double b = z1 - z0;
  const double c = std::cos(angle * kRad);
  const double s = std::sin(angle * kRad);
  const double d = a * c - b * s;
  const double r = d == 0 ? 0 : (a * a + b * b) / 2 / d;
  Circle circle{r, x0 + c * r, z0 - s * r, 0};
  if (a != 0) {
    circle.other_angle = r >= 0 ? std::atan2(z1 - circle.zc, -(x1 - circle.xc)) * kDeg
                                : -std::atan2(z1 - circle.zc, x1 - circle.xc) * kDeg;
  }
  return circle;
}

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

void resolve_coordinates(Circuit& circuit) {
  assert(trap_armed());
  ResolutionState& s = resolution();
  s = ResolutionState{};
  Placer placer(circuit);
  for (int n = 1; n <= circuit.component_count; ++n) {
    const Component* c = circuit_component(&circuit, n);
    if (!c) break;
    const int ends = endpoint_count(*c);
    for (int e = 0; e < ends; ++e) {
      for (int axis : {kAxisX, kAxisY, kAxisZ}) placer.resolve(n, e, axis);
    }
  }
}

void complete_arc(Component& component, int self_number) {
  if (!is_arc(component)) return;
  SegmentPart& s = component.segment;
  EndPoint& begin = component.endpoints[kBegin];
  EndPoint& end = component.endpoints[kEnd];
  const double xb = begin.x.value;
  const double zb = begin.z.value;
  double xe = end.x.value;
  double ze = end.z.value;
  const double xm = (xb + xe) / 2;
  const double zm = (zb + ze) / 2;
  double xc = xm;
  double zc = zm;
  // A circle through a point with a given tangent: its centre, radius and the other angle.
  const auto take_circle = [&](const Circle& c, Param& other_angle) {
    xc = c.xc;
    zc = c.zc;
    s.arc_radius.value = std::fabs(c.r);
    other_angle.value = c.other_angle;
  };
  switch (s.arc_type) {
    case ARC_FREE: {
      const double ti = s.arc_iangle.value;
      const double tf = s.arc_fangle.value;
      const double r = tf - ti < 0 ? -std::fabs(s.arc_radius.value) : std::fabs(s.arc_radius.value);
      xc = xb + r * std::cos(ti * kRad);
      zc = zb - r * std::sin(ti * kRad);
      xe = xc - r * std::cos(tf * kRad);
      ze = zc + r * std::sin(tf * kRad);
      if (self_number > 0) {
        for (CoordRef* ref : {&end.x_ref, &end.z_ref}) {
          ref->kind = kCoordRelative;
          ref->component = self_number;
          ref->end = kBegin;
        }
        set_param(end.x_ref.offset, xe - xb);
        set_param(end.z_ref.offset, ze - zb);
      } else {
        clear_ref(end.x_ref);
        clear_ref(end.z_ref);
      }
      end.x.value = xe;
      end.z.value = ze;
      break;
    }
    case ARC_RADIUS: {
      const double dx = xe - xb;
      const double dz = ze - zb;
      const double rho = (dx >= 0 ? 1 : -1) * s.arc_radius.value;
      const double chord2 = dx * dx + dz * dz;
      // A chord of 0 leaves the centre on the point: both angles then agree.
      const double q =
          chord2 == 0 ? 0 : guarded_sqrt(rho * rho / chord2 - 0.25, "complete_arc_data");
      const double t = rho >= 0 ? 1 : -1;
      xc = xm + t * q * dz;
      zc = zm - t * q * dx;
      if (rho >= 0) {
        s.arc_iangle.value = std::atan2(zb - zc, -(xb - xc)) * kDeg;
        s.arc_fangle.value = std::atan2(ze - zc, -(xe - xc)) * kDeg;
      } else {
        s.arc_iangle.value = -std::atan2(zb - zc, xb - xc) * kDeg;
        s.arc_fangle.value = -std::atan2(ze - zc, xe - xc) * kDeg;
      }
      break;
    }
    case ARC_IANGLE:
      take_circle(circle_from_tangent(xb, zb, xe, ze, s.arc_iangle.value), s.arc_fangle);
      break;
    case ARC_FANGLE:
      take_circle(circle_from_tangent(xe, ze, xb, zb, s.arc_fangle.value), s.arc_iangle);
      break;
    case ARC_SBEND:
      // The first half-bend, from the begin point to the midpoint, leaves along z.
      take_circle(circle_from_tangent(xb, zb, xm, zm, 0), s.arc_fangle);
      s.arc_iangle.value = 0;
      break;
    case ARC_COSINE:
      s.arc_iangle.value = 0;
      s.arc_fangle.value =
          ze == zb ? 0 : std::atan((xe - xb) / (ze - zb) * 1.5707963267948966) * kDeg;
      s.arc_radius.value = xe == xb ? 0 : (ze - zb) * (ze - zb) / (xe - xb) * 0.20264236728467555;
      break;
    case ARC_RAISED:
      s.arc_iangle.value = 0;
      s.arc_fangle.value = ze == zb ? 0 : std::atan(2 * (xe - xb) / (ze - zb)) * kDeg;
      s.arc_radius.value = 0;
      break;
    default:
      fail_error("Invalid arc type %d.", s.arc_type);
  }
  s.arc_center_x = xc;
  s.arc_center_z = zc;
}

void derive_implicit_tapers(Component& component) {
  if (component.type != kSegment) return;
  SegmentPart& s = component.segment;
  const EndPoint& b = component.endpoints[kBegin];
  const EndPoint& e = component.endpoints[kEnd];
  const struct {
    std::int32_t& taper;
    double begin;
    double end;
  } quantities[] = {{s.index_taper, b.delta.value, e.delta.value},
                    {s.width_taper, b.width.value, e.width.value},
                    {s.height_taper, b.height.value, e.height.value},
                    {s.position_taper, b.x.value, e.x.value},
                    {s.position_y_taper, b.y.value, e.y.value}};
  for (const auto& q : quantities) {
    if (q.taper == TAPER_NONE && q.begin != q.end) q.taper = TAPER_LINEAR;
  }
  if (s.extended) {
    if (s.position_taper > TAPER_LINEAR) s.position_taper = TAPER_LINEAR;
    if (s.position_y_taper > TAPER_LINEAR) s.position_y_taper = TAPER_LINEAR;
  }
}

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

int circuit_resolve_layout(Circuit* circuit) { return circuit_resolve_layout(circuit, nullptr); }

int circuit_resolve_layout(Circuit* circuit, const EvaluationPlan* plan) {
  if (!circuit) return 0;
  return run_trapped(
      [circuit, plan] {
        try {
          Circuit& c = *circuit;
          set_layout_circuit(circuit);
          circuit_evaluate(c, plan);
          const int grating_disabled = grating_switch();
          for (int n = 1; n <= c.component_count; ++n) {
            Component* component = circuit_component(circuit, n);
            if (!component) break;
            for (EndPoint& end : component->endpoints) {
              end.x_ref.resolved = end.y_ref.resolved = end.z_ref.resolved = 0;
            }
            if (is_arc(*component) && component->segment.arc_type == ARC_FREE) {
              complete_arc(*component, n);
            }
          }
          resolve_coordinates(c);
          for (int n = 1; n <= c.component_count; ++n) {
            Component& component = *circuit_component(circuit, n);
            complete_arc(component, -1);
            derive_implicit_tapers(component);
          }
          build_user_function_data(c);
          for (int n = 1; n <= c.component_count; ++n) {
            Component& component = *circuit_component(circuit, n);
            if (component.type == kSegment && component.segment.orientation != 0) {
              segment_to_polygon(component);
            }
          }
          if (circuit_load_references(c)) {
            set_layout_circuit(circuit);
            set_grating_switch(grating_disabled);
            build_user_function_data(c);
          }
          set_layout_circuit(circuit);
          set_grating_switch(grating_disabled);
          return 1;
        } catch (const std::bad_alloc&) {
          fail_out_of_memory();
        } catch (const std::length_error&) {
          fail_out_of_memory();
        }
      },
      0);
}

}  // namespace dibx
