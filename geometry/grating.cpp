#include "geometry/grating.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "geometry/taper.h"
#include "runtime/error.h"
#include "symbols/evaluator.h"

namespace dibx {
namespace {

constexpr double kPi = std::numbers::pi;

// Grating evaluations in progress; chirp and apodization functions may themselves be gratings.
int& grating_depth() noexcept {
  static int depth = 0;
  return depth;
}

struct DepthGuard {
  DepthGuard() noexcept { ++grating_depth(); }
  ~DepthGuard() { --grating_depth(); }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// The user taper record n (1-based) of the geometry circuit; null (reported) when there is none.
const UserFunction* user_function(int n) {
  const Circuit* circuit = geometry_circuit();
  if (!circuit || !circuit->user_tapers || n < 1 || n > capacity_limits().max_user_functions) {
    raise_error("Invalid user taper %d.", n);
    return nullptr;
  }
  return &circuit->user_tapers[n - 1];
}

// User function k used as a chirp or apodization law at t: a grating with t in place of the
// distance, any other kind its tabulated function.
double law_function(int k, double t) {
  const UserFunction* uf = user_function(k);
  if (!uf) return 0.0;
  if (uf->type == UF_GRATING) return grating_value(k, t, 1.0);
  return user_taper(k, t);
}

bool takes_part(const Component& c) noexcept {
  switch (static_cast<ComponentType>(c.type)) {
    case kMark:
    case kTimeMonitor:
    case kSimulationRegion:
    case kCircuitReference:
      return false;
    case kSegment:
    case kPolygon:
    case kLens:
    case kVacant:
      break;
  }
  return c.profile_type != 0 && c.electrode_type == 0;
}

// The parameter's number: its text evaluated in the circuit's symbols when it has one.
double evaluated(Circuit& circuit, const Param& p) {
  if (p.text[0] == '\0') return p.value;
  const double v = eval_expression(circuit.symbol_count, circuit.symbols, p.text);
  return eval_error() == kEvalOk ? v : p.value;
}

void fill_grating(Circuit& circuit, const UserFunction& uf, GratingSection& s) {
  s.has_grating = 1;
  s.profile_type = uf.gr_profile_type;
  s.apodization_type = uf.gr_apodization_type;
  s.chirp_type = uf.gr_chirp_type;
  s.phase = evaluated(circuit, uf.gr_phase);
  s.period = evaluated(circuit, uf.gr_period);
  s.duty = evaluated(circuit, uf.gr_duty);
  s.bias = evaluated(circuit, uf.gr_bias);
  s.apodization_coef = evaluated(circuit, uf.gr_apodization_coef);
  s.chirp_coef = evaluated(circuit, uf.gr_chirp_coef);
}

struct Span {
  int number;
  int grating;  // segment_grating of the component
  double zmin, zmax;
};

void build_sections(Circuit& circuit, std::vector<GratingSection>& sections) {
  std::vector<Span> spans;
  std::vector<double> bounds;
  for (int i = 1; i <= circuit.component_count; ++i) {
    const Component* c = circuit_component(&circuit, i);
    if (!c || !takes_part(*c)) continue;
    Box box;
    component_extent(*c, 0, box);
    // A box without a usable z range bounds nothing (and would break the sort).
    if (!(box.zmin <= box.zmax)) continue;
    spans.push_back({i, segment_grating(*c, circuit), box.zmin, box.zmax});
    bounds.push_back(box.zmin);
    bounds.push_back(box.zmax);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  if (bounds.size() < 2) return;
  sections.resize(bounds.size() - 1);
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    sections[i].z_start = bounds[i];
    sections[i].z_end = bounds[i + 1];
    // Entry 0 and, in a chain of components, the one covering the section.
    sections[i].components.reserve(2);
    sections[i].components.push_back({&circuit, 0});
  }
  // Every span starts and ends on a boundary, so it covers exactly the sections between them;
  // walking components in order lists each section's components in order.
  std::vector<int> chosen(sections.size(), -1);
  for (const Span& span : spans) {
    const auto first = std::lower_bound(bounds.begin(), bounds.end(), span.zmin) - bounds.begin();
    const auto last = std::lower_bound(bounds.begin(), bounds.end(), span.zmax) - bounds.begin();
    const int grating = span.grating;
    for (auto k = first; k < last; ++k) {
      GratingSection& s = sections[static_cast<std::size_t>(k)];
      s.components.push_back({&circuit, span.number});
      ++s.component_count;
      if (grating < 0) continue;
      int& pick = chosen[static_cast<std::size_t>(k)];
      if (pick < 0) {
        pick = grating;
        fill_grating(circuit, circuit.user_tapers[grating], s);
      } else if (pick != grating) {
        show_message("Warning: different tapers found in grating section");
      }
    }
  }
}

}  // namespace

double grating_value(int n, double t, double length) {
  const DepthGuard guard;
  if (grating_depth() > capacity_limits().max_user_functions) {
    raise_error("Invalid user taper %d.", n);
    return 0.0;
  }
  const UserFunction* uf = user_function(n);
  if (!uf) return 0.0;
  if (uf->type != UF_GRATING) return user_taper(n, t, length);
  const double d = length * t;
  const double period = uf->gr_chirp_type == CHIRP_LINEAR
                            ? uf->gr_period.value + (t - 0.5) * uf->gr_chirp_coef.value
                            : uf->gr_period.value * law_function(uf->gr_chirp_type, t);
  const int apod = uf->gr_apodization_type;
  double amplitude = apod >= APOD_UNIFORM && apod <= APOD_BLACKMAN
                         ? apodization(apod, t, uf->gr_apodization_coef.value)
                         : law_function(apod - 4, t);
  if (grating_switch() != 0) amplitude = 0.0;
  if (period == 0) return 0.0;
  const double bias = uf->gr_bias.value;
  const double phase = uf->gr_phase.value;
  if (uf->gr_profile_type == 0) {
    return amplitude * (bias + std::sin(2 * kPi * d / period + phase * kPi / 180));
  }
  return amplitude * (bias + square_wave(d / period + phase / 360, uf->gr_duty.value));
}

double apodization(int type, double t, double coef) noexcept {
  const double u = std::fabs(t - 0.5);
  const auto cosine = [&]() {
    if (u < coef / 2) return 1.0;
    // With coef 1 the law is 1 in the middle and falls to 0 at the ends without a slope.
    if (1 - coef == 0) return 0.0;
    return std::cos(((2 * u - coef) / (1 - coef)) * kPi / 2);
  };
  switch (type) {
    case APOD_UNIFORM:
      return 1.0;
    case APOD_COSINE:
      return cosine();
    case APOD_COSINE_SQUARED: {
      const double c = cosine();
      return c * c;
    }
    case APOD_TANH:
      if (std::fabs(coef) < 1e-20) return 1 - 2 * u;
      return std::tanh((1 - 2 * u) * coef) / std::tanh(coef);
    case APOD_BLACKMAN:
      if (1 + coef == 0) return 0.0;
      return (coef * std::cos(4 * kPi * (t - 0.5)) + (1 + coef) * std::cos(2 * kPi * (t - 0.5)) +
              1) /
             (2 * (1 + coef));
    default:
      return 0.0;
  }
}

double square_wave(double x, double duty) noexcept {
  if (x < 0) x += 1 - std::trunc(x);
  const double f = x - std::trunc(x);
  return f >= duty ? -1.0 : 1.0;
}

int segment_grating(const Component& segment, const Circuit& circuit) noexcept {
  if (segment.type != kSegment || !circuit.user_tapers) return -1;
  const int max = capacity_limits().max_user_functions;
  for (const int taper :
       {segment.segment.index_taper, segment.segment.width_taper, segment.segment.height_taper}) {
    const int k = taper - TAPER_USER_1;
    if (k >= 0 && k < max && circuit.user_tapers[k].type == UF_GRATING) return k;
  }
  return -1;
}

int grating_sections(Circuit& circuit, std::vector<GratingSection>& sections) {
  sections.clear();
  try {
    build_sections(circuit, sections);
  } catch (const std::bad_alloc&) {
    sections.clear();
    report_out_of_memory();
    return 0;
  }
  return static_cast<int>(sections.size());
}

}  // namespace dibx
