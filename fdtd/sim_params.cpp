#include "fdtd/sim_params.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/component.h"
#include "circuit/limits.h"
#include "fdtd/boundaries.h"
#include "fdtd/layout_summary.h"
#include "fdtd/sim_settings.h"
#include "geometry/component_props.h"
#include "runtime/error.h"
#include "runtime/markers.h"
#include "runtime/numeric.h"
#include "symbols/codes.h"
#include "symbols/design_handle.h"
#include "symbols/slab.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

// A segment delta replaced by the effective-index reduction.
struct ReducedDelta {
  int component;
  int end;
  double original;
  double reduced;
};

struct SimState {
  SimParams params;
  // The design last reduced and what the reduction replaced. Only compared, never followed.
  const Circuit* reduced_design = nullptr;
  std::vector<ReducedDelta> reduced;
};

SimState& state() {
  static SimState s;
  return s;
}

constexpr SimParamField kFields[] = {
    {"free_space_wavenumber", nullptr, &SimParams::free_space_wavenumber, SimReadStep::kComputed,
     0},
    {"sim_tool", &SimParams::sim_tool, nullptr, SimReadStep::kTool, 0},
    {"fdtd", &SimParams::fdtd, nullptr, SimReadStep::kTool, 0},
    {"anisotropic", &SimParams::anisotropic, nullptr, SimReadStep::kAnisotropic, 0},
    {"background_tensor", &SimParams::background_tensor, nullptr, SimReadStep::kTensors, 0},
    {"cover_tensor", &SimParams::cover_tensor, nullptr, SimReadStep::kTensors, 1},
    {"delta_tensor", &SimParams::delta_tensor, nullptr, SimReadStep::kTensors, -1},
    {"background_index", nullptr, &SimParams::background_index, SimReadStep::kComputed, 0},
    {"background_alpha", nullptr, &SimParams::background_alpha, SimReadStep::kBackground, 0},
    {"background_n2_index", nullptr, &SimParams::background_n2_index, SimReadStep::kBackground, 0},
    {"background_n2_alpha", nullptr, &SimParams::background_n2_alpha, SimReadStep::kBackground, 0},
    {"background_n2_scoef", nullptr, &SimParams::background_n2_scoef, SimReadStep::kBackground, 0},
    {"dimension", &SimParams::dimension, nullptr, SimReadStep::kDimension, 2},
    {"hfield", &SimParams::hfield, nullptr, SimReadStep::kDimension, 0},
    {"vector", &SimParams::vector, nullptr, SimReadStep::kDimension, 0},
    {"vector_conserve", &SimParams::vector_conserve, nullptr, SimReadStep::kComputed, 0},
    {"polarization", &SimParams::polarization, nullptr, SimReadStep::kPolarization, 0},
    {"structure", &SimParams::structure, nullptr, SimReadStep::kStructure, 0},
    {"profile_type", &SimParams::profile_type, nullptr, SimReadStep::kStructure, PROF_STEPINDEX},
    {"slab_index", nullptr, &SimParams::slab_index, SimReadStep::kComputed, 0},
    {"slab_alpha", nullptr, &SimParams::slab_alpha, SimReadStep::kSlabAlpha, 0},
    {"slab_height", nullptr, &SimParams::slab_height, SimReadStep::kComputed, 0},
    {"cover_index", nullptr, &SimParams::cover_index, SimReadStep::kComputed, 0},
    {"cover_alpha", nullptr, &SimParams::cover_alpha, SimReadStep::kCoverAlpha, 0},
    {"eim", &SimParams::eim, nullptr, SimReadStep::kEim, 0},
    {"overlap_polarization", &SimParams::overlap_polarization, nullptr, SimReadStep::kComputed, 0},
    {"power_polarization", &SimParams::power_polarization, nullptr, SimReadStep::kComputed, 0},
    {"overlap_exclude_boundary", &SimParams::overlap_exclude_boundary, nullptr,
     SimReadStep::kComputed, 0},
    {"power_exclude_boundary", &SimParams::power_exclude_boundary, nullptr, SimReadStep::kComputed,
     0},
    {"power_split_old", &SimParams::power_split_old, nullptr, SimReadStep::kComputed, 0},
    {"overlap_weight_norm", nullptr, &SimParams::overlap_weight_norm, SimReadStep::kOverlapWeight,
     0},
    {"char_polarization", &SimParams::char_polarization, nullptr, SimReadStep::kComputed, 0},
    {"char_background_index", nullptr, &SimParams::char_background_index, SimReadStep::kComputed,
     0},
    {"char_delta", nullptr, &SimParams::char_delta, SimReadStep::kComputed, 0},
    {"char_angle", nullptr, &SimParams::char_angle, SimReadStep::kCharAngle, 0},
    {"char_width", nullptr, &SimParams::char_width, SimReadStep::kComputed, 0},
    {"char_height", nullptr, &SimParams::char_height, SimReadStep::kComputed, 0},
    {"simulated_bend", &SimParams::simulated_bend, nullptr, SimReadStep::kBend, 0},
    {"simulated_bend_origin", nullptr, &SimParams::simulated_bend_origin, SimReadStep::kBend, 0},
    {"simulated_bend_radius", nullptr, &SimParams::simulated_bend_radius, SimReadStep::kBend, 1},
    {"char_nmin", nullptr, &SimParams::char_nmin, SimReadStep::kComputed, 0},
    {"char_nmax", nullptr, &SimParams::char_nmax, SimReadStep::kComputed, 0},
    {"scheme", &SimParams::scheme, nullptr, SimReadStep::kRunKind, 1},
    {"radial", &SimParams::radial, nullptr, SimReadStep::kRunKind, 0},
    {"kbar_angle", nullptr, &SimParams::kbar_angle, SimReadStep::kRunKind, 0},
    {"idbpm", &SimParams::idbpm, nullptr, SimReadStep::kRunKind, 0},
    {"mode_spectrum", &SimParams::mode_spectrum, nullptr, SimReadStep::kRunKind, 0},
    {"mode_method", &SimParams::mode_method, nullptr, SimReadStep::kModeMethod, 1},
    {"step_size_idbpm_factor", nullptr, &SimParams::step_size_idbpm_factor,
     SimReadStep::kModeMethod, 0.5},
    {"step_size", nullptr, &SimParams::step_size, SimReadStep::kComputed, 0},
    {"grid_size", nullptr, &SimParams::grid_size, SimReadStep::kComputed, 0},
    {"grid_size_y", nullptr, &SimParams::grid_size_y, SimReadStep::kComputed, 0},
    {"boundary_gap", nullptr, &SimParams::boundary_gap, SimReadStep::kComputed, 0},
    {"absorber_points", &SimParams::absorber_points, nullptr, SimReadStep::kAbsorber, 0},
    {"absorber_width", nullptr, &SimParams::absorber_width, SimReadStep::kAbsorber, 0},
    {"absorber_strength", nullptr, &SimParams::absorber_strength, SimReadStep::kAbsorber, 1},
    {"has_complex_index", &SimParams::has_complex_index, nullptr, SimReadStep::kComputed, 0},
    {"has_nonlinear_index", &SimParams::has_nonlinear_index, nullptr, SimReadStep::kComputed, 0},
    {"nl_iterations", &SimParams::nl_iterations, nullptr, SimReadStep::kComputed, 0},
    {"index_averaging", &SimParams::index_averaging, nullptr, SimReadStep::kProfileBuild, 2},
    {"clip_profile", &SimParams::clip_profile, nullptr, SimReadStep::kProfileBuild, 0},
    {"gaussian_accum", &SimParams::gaussian_accum, nullptr, SimReadStep::kProfileBuild, 1},
    {"diffusion_accum", &SimParams::diffusion_accum, nullptr, SimReadStep::kProfileBuild, 1},
    {"diffusion_norm", &SimParams::diffusion_norm, nullptr, SimReadStep::kProfileBuild, 0},
    {"diffusion_shape", &SimParams::diffusion_shape, nullptr, SimReadStep::kProfileBuild, 0},
    {"diffusion_intavg", &SimParams::diffusion_intavg, nullptr, SimReadStep::kProfileBuild, 1},
    {"diffusion_ratio", nullptr, &SimParams::diffusion_ratio, SimReadStep::kProfileBuild, 1},
    {"diffusion_gamma", nullptr, &SimParams::diffusion_gamma, SimReadStep::kProfileBuild, 1},
    {"litho_res", nullptr, &SimParams::litho_res, SimReadStep::kProfileBuild, 0},
    {"litho_sigma", nullptr, &SimParams::litho_sigma, SimReadStep::kProfileBuild, 0},
    {"litho_corlen", nullptr, &SimParams::litho_corlen, SimReadStep::kProfileBuild, 1},
    {"tool", &SimParams::tool, nullptr, SimReadStep::kComputed, 0},
    {"k0", nullptr, &SimParams::k0, SimReadStep::kComputed, 0},
    {"reference_index", nullptr, &SimParams::reference_index, SimReadStep::kComputed, 0},
    {"slab_delta", nullptr, &SimParams::slab_delta, SimReadStep::kComputed, 0},
    {"cover_delta", nullptr, &SimParams::cover_delta, SimReadStep::kComputed, 0},
    {"pol", &SimParams::pol, nullptr, SimReadStep::kComputed, 0},
    {"pol3", &SimParams::pol3, nullptr, SimReadStep::kComputed, 0},
    {"has_complex", &SimParams::has_complex, nullptr, SimReadStep::kComputed, 0},
    {"litho", &SimParams::litho, nullptr, SimReadStep::kComputed, 0},
    {"run_scheme", &SimParams::run_scheme, nullptr, SimReadStep::kComputed, 0},
};

// Reads the fields of `step` from the symbols of their names, with their fixed defaults, in
// the table's order.
void read_step(SimParams& p, SimReadStep step) {
  for (const SimParamField& f : kFields) {
    if (f.step != step) continue;
    if (f.int_field) {
      p.*f.int_field = sym_get_int(f.name, static_cast<int>(f.fallback));
    } else {
      p.*f.double_field = sym_get_double(f.name, f.fallback);
    }
  }
}

bool usable(double x) { return std::isfinite(x) && x > 0; }

double current_value(const char* name) {
  return symtab_get_value(design_symbols(current_design()), name);
}

bool defined(const char* name) { return symtab_lookup(design_symbols(current_design()), name).ok; }

// Puts back the deltas a reduction of this design replaced, where they still hold the
// reduced values, and forgets the record.
void restore_reduced_deltas(Circuit* design) {
  SimState& s = state();
  if (s.reduced_design == design) {
    for (const ReducedDelta& r : s.reduced) {
      Component* c = circuit_component(design, r.component);
      if (c && c->type == kSegment && c->endpoints[r.end].delta.value == r.reduced)
        c->endpoints[r.end].delta.value = r.original;
    }
  }
  s.reduced_design = nullptr;
  s.reduced.clear();
}

// The height of a segment at one end: its own, or the layer height when it has none (0 when
// there is none either).
double segment_end_height(const Component& segment, int end) {
  const double h = component_height(segment, segment.endpoints[end].z.value);
  return given_or(h, 0.0);
}

// Replaces every segment's delta by its vertical effective index less the reference index.
void reduce_segment_deltas(Circuit* design, const SimParams& p) {
  SimState& s = state();
  s.reduced_design = design;
  for (int i = 1; i <= design->component_count; ++i) {
    Component* c = circuit_component(design, i);
    if (!c || c->type != kSegment) continue;
    for (int end = kBegin; end <= kEnd; ++end) {
      Param& delta = c->endpoints[end].delta;
      const double neff =
          effective_index_1d(p.structure, p.cover_index, p.background_index,
                             p.background_index + delta.value, segment_end_height(*c, end));
      const double reduced = neff - p.reference_index;
      s.reduced.push_back({i, end, delta.value, reduced});
      delta.value = reduced;
    }
  }
}

void read_anisotropy(Circuit* design, SimParams& p) {
  read_step(p, SimReadStep::kAnisotropic);
  if (!p.anisotropic) return;
  if (design->index_tensor_count < 1)
    raise_error("must define an index tensor for anisotropic calculation");
  read_step(p, SimReadStep::kTensors);
  if (p.delta_tensor >= 0) return;
  // A new identity tensor in the next free slot; the design's tensor count stays, so a
  // repeated read-out reuses the slot.
  const int slot = design->index_tensor_count;
  if (slot > capacity_limits().max_index_tensors) {
    raise_error("maximum number of index tensors exceeded");
    return;
  }
  IndexTensor& t = design->index_tensors[slot];
  for (int k = 0; k < 9; ++k) {
    const double diagonal = k % 4 == 0 ? 1.0 : 0.0;
    t.evaluated[k] = {diagonal, 0.0};
    t.index[k] = Param{diagonal, ""};
    t.alpha[k] = Param{0.0, ""};
  }
  p.delta_tensor = slot;
}

void read_structure(SimParams& p) {
  read_step(p, SimReadStep::kStructure);
  if (p.profile_type == PROF_DEFAULT) p.profile_type = PROF_STEPINDEX;
  p.slab_index = p.background_index;
  p.cover_index = p.background_index;
  if (p.structure == STRUCT_RIBRIDGE) {
    p.slab_index = defined("slab_index") ? sym_get_double("slab_index", 0.0)
                                         : p.background_index + current_value("delta");
    read_step(p, SimReadStep::kSlabAlpha);
  }
  if (p.structure == STRUCT_RIBRIDGE || p.structure == STRUCT_MULTILAYER)
    p.slab_height = current_value("slab_height");
  if (p.structure >= STRUCT_DIFFUSED && p.structure <= STRUCT_MULTILAYER) {
    p.cover_index = current_value("cover_index");
    read_step(p, SimReadStep::kCoverAlpha);
  }
  p.slab_delta = p.slab_index - p.background_index;
  p.cover_delta = p.cover_index - p.background_index;
}

// The effective-index reduction of a three-dimensional design to two dimensions.
void reduce_dimension(Circuit* design, SimParams& p) {
  read_step(p, SimReadStep::kEim);
  if (!p.eim) return;
  if (p.dimension != 3) raise_error("EIM requires dimension = 3.");
  if (p.structure != STRUCT_DIFFUSED && p.structure != STRUCT_RIBRIDGE)
    raise_error("EIM requires structure = Diffused or Rib/Ridge.");
  p.dimension = 2;
  if (p.vector) {
    // The vertical field of the three-dimensional run becomes the two-dimensional
    // polarisation; a run that does not keep it is no longer a vector run.
    p.pol = p.polarization == 0 ? 1 : 0;
    if (p.pol == 0) p.vector = p.hfield = 0;
  }
  if (p.structure == STRUCT_RIBRIDGE)
    p.reference_index = effective_index_1d(p.structure, p.cover_index, p.background_index,
                                           p.background_index + p.slab_delta, p.slab_height);
  reduce_segment_deltas(design, p);
}

// The decay length of mode 0 of the symmetric slab of width `size` (the size itself when no
// mode is guided), and its effective index (the cladding's when none).
struct Decay {
  double length;
  double neff;
};
Decay slab_decay(const SimParams& p, double cladding, double delta, double size) {
  const SlabMode m =
      slab_modes(p.char_polarization, 0, p.k0, cladding, cladding, cladding + delta, size);
  if (m.b >= 0 && usable(m.gamma_s)) return {1.0 / m.gamma_s, m.neff};
  return {size, cladding};
}

// A guide size to resolve: the given one, else a wavelength in the cladding, else 1.
double resolvable_size(double size, const SimParams& p, double cladding) {
  if (usable(size)) return size;
  const double wavelength = 2 * std::numbers::pi / (p.k0 * cladding);
  return usable(wavelength) ? wavelength : 1.0;
}

double nice_or(double step, double fallback) {
  const double n = nice_number(step);
  return usable(n) ? n : fallback;
}

// Default grid and domain. Without components: x and y -1..1, z 0..1, steps 1. With
// components, for the characteristic guide (index char_background_index + char_delta in a
// cladding of char_background_index, width char_width, height char_height):
//  - transverse steps: nice_number of an eighth of the smaller of the guide size and the decay
//    length 1/gamma of mode 0 of the symmetric slab of that size (the size when unguided);
//  - z step: nice_number((pi/16) / dk): dk = k0 |char_delta| + kx^2 / (2 k0 n_ref) is the
//    paraxial spread of propagation constants of a field carrying the guide's contrast and
//    transverse waves up to kx = pi / (the smaller of the guide size and the decay length),
//    so a step keeps their phase differences below pi/16; a spread that is not positive and
//    finite (k0 or n_ref 0) gives the step dx; with mode_method and a symbol mode_set (and
//    char_delta > 0) the step is nice_number(2/(k0 char_delta) step_size_idbpm_factor),
//    halved when above that;
//  - margins: boundary_gap, default the larger of the guide size and four decay lengths, at
//    least one step;
//  - domain: the layout extent widened by the margins, ends rounded to multiples of the steps
//    (radial runs: x from 0 to the largest |x| plus the margin); z the layout's z range rounded,
//    at least one step long.
// With tool 5 the computed steps are 0.5 and the margins 1. Given symbols always win.
void default_grid(SimParams& p, const LayoutSummary& l, SimGrid& g, double kv[3]) {
  if (l.components == 0) {
    p.grid_size = sym_get_double("grid_size", 1.0);
    p.grid_size_y = sym_get_double("grid_size_y", 1.0);
    p.step_size = sym_get_double("step_size", 1.0);
    p.boundary_gap = sym_get_double("boundary_gap", 0.0);
    g = {p.grid_size, -1, 1, p.grid_size_y, -1, 1, p.step_size, 0, 1};
    kv[0] = kv[1] = kv[2] = p.k0 * p.reference_index;
    return;
  }
  const double n_bg = p.char_background_index;
  const double delta = p.char_delta;
  const double size_x = resolvable_size(p.char_width, p, n_bg);
  const double size_y = resolvable_size(p.char_height, p, n_bg);
  const Decay decay_x = slab_decay(p, n_bg, delta, size_x);
  const Decay decay_y = slab_decay(p, n_bg, delta, size_y);
  const bool fixed = p.tool == ST_TESSAR;  // computed steps 0.5 and margins 1

  // The finest transverse feature of the guided field: the guide or its decay length.
  const double feature_x = std::min(size_x, decay_x.length);
  const double feature_y = std::min(size_y, decay_y.length);
  p.grid_size = sym_get_double("grid_size", fixed ? 0.5 : nice_or(feature_x / 8, 1.0));
  p.grid_size_y = sym_get_double("grid_size_y", fixed ? 0.5 : nice_or(feature_y / 8, 1.0));
  double dz = 0.5;
  if (!fixed) {
    const double kx = std::numbers::pi / feature_x;
    const double spread = p.k0 * std::fabs(delta) + kx * kx / (2 * p.k0 * p.reference_index);
    dz = nice_or(std::numbers::pi / 16 / spread, p.grid_size);
    if (p.mode_method && defined("mode_set") && delta > 0 && usable(p.k0)) {
      const double limit = 2 / (p.k0 * delta) * p.step_size_idbpm_factor;
      dz = nice_or(limit, dz);
      if (dz > limit) dz /= 2;
    }
  }
  p.step_size = sym_get_double("step_size", dz);
  const double gap_x = fixed ? 1.0 : std::max({size_x, 4 * decay_x.length, p.grid_size});
  const double gap_y = fixed ? 1.0 : std::max({size_y, 4 * decay_y.length, p.grid_size_y});
  p.boundary_gap = sym_get_double("boundary_gap", gap_x);
  const double margin_y = defined("boundary_gap") ? p.boundary_gap : gap_y;

  g.dx = p.grid_size;
  g.dy = p.grid_size_y;
  g.dz = p.step_size;
  if (p.radial) {
    g.xmin = 0;
    g.xmax =
        round_to_multiple(std::max(std::fabs(l.xmin), std::fabs(l.xmax)) + p.boundary_gap, g.dx);
  } else {
    g.xmin = round_to_multiple(l.xmin - p.boundary_gap, g.dx);
    g.xmax = round_to_multiple(l.xmax + p.boundary_gap, g.dx);
  }
  g.ymin = round_to_multiple(l.ymin - margin_y, g.dy);
  g.ymax = round_to_multiple(l.ymax + margin_y, g.dy);
  g.zmin = round_to_multiple(l.zmin, g.dz);
  g.zmax = std::max(round_to_multiple(l.zmax, g.dz), g.zmin + g.dz);
  kv[0] = p.k0 * n_bg;
  kv[1] = p.k0 * (p.char_nmin + delta / 2);
  kv[2] = p.k0 * decay_x.neff;
}

void read_all(Circuit* design, SimParams& p, SimGrid& g, double kv[3]) {
  set_current_design(design);
  restore_reduced_deltas(design);

  p.free_space_wavenumber = defined("free_space_wavenumber")
                                ? sym_get_double("free_space_wavenumber", 0.0)
                                : 2 * std::numbers::pi / current_value("free_space_wavelength");
  p.k0 = p.free_space_wavenumber;
  read_step(p, SimReadStep::kTool);
  p.tool = p.fdtd == 1 ? 1 : p.sim_tool;
  read_anisotropy(design, p);

  p.background_index = current_value("background_index");
  p.reference_index = p.background_index;
  read_step(p, SimReadStep::kBackground);

  read_step(p, SimReadStep::kDimension);
  p.vector_conserve =
      sym_get_int("vector_conserve",
                  sim_ini_get_int("VectorConserve", sim_ini_get_int("VectorConserveDefault", 1)));
  read_step(p, SimReadStep::kPolarization);
  if (!p.vector) p.hfield = 0;
  p.pol = p.vector ? p.polarization : 0;

  read_structure(p);
  reduce_dimension(design, p);
  p.pol3 = (p.dimension == 3 && p.vector > 0) ? (p.hfield == 0 ? 2 : -1) : p.pol;

  p.overlap_polarization = sym_get_int("overlap_polarization", p.pol3);
  p.power_polarization = sym_get_int("power_polarization", p.overlap_polarization);
  p.overlap_exclude_boundary =
      sym_get_int("overlap_exclude_boundary", sim_ini_get_int("OverlapExcludeBoundary", 1));
  p.power_exclude_boundary = sym_get_int("power_exclude_boundary", p.overlap_exclude_boundary);
  p.power_split_old = sym_get_int("power_split_old", sim_ini_get_int("PowerSplitOld", 0));
  read_step(p, SimReadStep::kOverlapWeight);
  p.char_polarization = sym_get_int("char_polarization", p.pol);

  const LayoutSummary layout = summarise_layout(*design, p.reference_index, p.structure);
  p.char_background_index = sym_get_double("char_background_index", p.reference_index);
  p.char_delta = sym_get_double("char_delta", layout.nmax - p.reference_index);
  read_step(p, SimReadStep::kCharAngle);
  p.char_width = sym_get_double("char_width", layout.width);
  p.char_height = sym_get_double("char_height", layout.height);
  read_step(p, SimReadStep::kBend);
  p.char_nmin = sym_get_double("char_nmin", layout.nmin);
  p.char_nmax = sym_get_double("char_nmax", layout.nmax);
  read_step(p, SimReadStep::kRunKind);
  if (p.mode_spectrum) p.idbpm = 0;
  read_step(p, SimReadStep::kModeMethod);
  default_grid(p, layout, g, kv);

  read_step(p, SimReadStep::kAbsorber);
  p.has_complex = (p.background_alpha != 0 || p.slab_alpha != 0 || p.cover_alpha != 0 ||
                   layout.has_loss || p.absorber_points != 0 || p.absorber_width != 0)
                      ? 1
                      : 0;
  p.has_complex_index = sym_get_int("has_complex_index", p.has_complex);
  p.has_nonlinear_index =
      sym_get_int("has_nonlinear_index", layout.has_nonlinear || p.background_n2_index != 0);
  p.nl_iterations = sym_get_int("nl_iterations", p.has_nonlinear_index ? 1 : 0);
  read_step(p, SimReadStep::kProfileBuild);
  p.litho = (p.litho_res != 0 || p.litho_sigma != 0) ? 1 : 0;

  if (p.dimension == 2) {
    g.dy = 1;
    g.ymin = g.ymax = 0;
  }
  if (p.run_scheme == SCHEME_RADIAL) g.xmin = 0;
}

}  // namespace

const SimParamField* sim_param_fields(int& count) noexcept {
  count = static_cast<int>(std::size(kFields));
  return kFields;
}

double sim_param_value(const SimParams& params, const SimParamField& field) noexcept {
  return field.int_field ? params.*field.int_field : params.*field.double_field;
}

SimParams& sim_params() noexcept { return state().params; }

void reset_sim_params() noexcept {
  SimState& s = state();
  s.params = SimParams();
  s.reduced_design = nullptr;
  s.reduced.clear();
}

int read_sim_params(Circuit* design, SimGrid& outputs, double* kvals) {
  if (!design) return 0;
  return run_trapped(
      [&] {
        SimParams& p = state().params;
        const int run_scheme = p.run_scheme;
        p = SimParams();
        p.run_scheme = run_scheme;
        double kv[3] = {0, 0, 0};
        read_all(design, p, outputs, kv);
        if (kvals) std::copy(kv, kv + 3, kvals);
        return 1;
      },
      0);
}

double effective_index_1d(int structure, double cover_index, double reference_index,
                          double film_index, double height) {
  if (structure != STRUCT_DIFFUSED && structure != STRUCT_RIBRIDGE) {
    raise_error("invalid structure type for effective index method.");
    return reference_index;
  }
  const SlabMode m =
      slab_modes(0, 0, state().params.k0, cover_index, reference_index, film_index, height);
  return m.b >= 0 ? m.neff : reference_index;
}

}  // namespace dibx
