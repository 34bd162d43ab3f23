// The propagation simulator's run parameters read from a design: one process-wide parameter
// block, the effective-index reduction of three-dimensional designs, and the default grid and
// domain.
#pragma once

#include <cstdint>

namespace dibx {

struct Circuit;

// The parameter block: one field per symbol read, under the symbol's name, in reading order,
// then the derived fields. Each read-out overwrites it.
struct SimParams {
  double free_space_wavenumber = 0;
  int sim_tool = 0;
  int fdtd = 0;
  int anisotropic = 0;
  int background_tensor = 0;
  int cover_tensor = 1;
  int delta_tensor = -1;
  double background_index = 0;
  double background_alpha = 0;
  double background_n2_index = 0;
  double background_n2_alpha = 0;
  double background_n2_scoef = 0;
  int dimension = 2;
  int hfield = 0;
  int vector = 0;
  int vector_conserve = 1;
  int polarization = 0;
  int structure = 0;
  int profile_type = 1;
  double slab_index = 0;
  double slab_alpha = 0;
  double slab_height = 0;
  double cover_index = 0;
  double cover_alpha = 0;
  int eim = 0;
  int overlap_polarization = 0;
  int power_polarization = 0;
  int overlap_exclude_boundary = 1;
  int power_exclude_boundary = 1;
  int power_split_old = 0;
  double overlap_weight_norm = 0;
  int char_polarization = 0;
  double char_background_index = 0;
  double char_delta = 0;
  double char_angle = 0;
  double char_width = 0;
  double char_height = 0;
  int simulated_bend = 0;
  double simulated_bend_origin = 0;
  double simulated_bend_radius = 1;
  double char_nmin = 0;
  double char_nmax = 0;
  int scheme = 1;
  int radial = 0;
  double kbar_angle = 0;  // degrees
  int idbpm = 0;
  int mode_spectrum = 0;
  int mode_method = 1;
  double step_size_idbpm_factor = 0.5;
  double step_size = 0;
  double grid_size = 0;
  double grid_size_y = 0;
  double boundary_gap = 0;
  int absorber_points = 0;
  double absorber_width = 0;
  double absorber_strength = 1;
  int has_complex_index = 0;
  int has_nonlinear_index = 0;
  int nl_iterations = 0;
  int index_averaging = 2;
  int clip_profile = 0;
  int gaussian_accum = 1;
  int diffusion_accum = 1;
  int diffusion_norm = 0;
  int diffusion_shape = 0;
  int diffusion_intavg = 1;
  double diffusion_ratio = 1;
  double diffusion_gamma = 1;
  double litho_res = 0;
  double litho_sigma = 0;
  double litho_corlen = 1;

  // Derived.
  int tool = 0;                // sim_tool, or 1 when fdtd is 1
  double k0 = 0;               // free-space wavenumber
  double reference_index = 0;  // background_index, or the reduced slab's effective index
  double slab_delta = 0;       // slab_index - background_index
  double cover_delta = 0;      // cover_index - background_index
  int pol = 0;                 // P: polarization in vector runs, else 0 (after the reduction)
  int pol3 = 0;                // P3: P, or in 3-D vector runs 2 (hfield 0) or -1
  int has_complex = 0;         // an index with an imaginary part (loss or an absorber)
  int litho = 0;               // lithographic roughness active
  // Never set by this library (stays 0 unless a caller sets it; the read-out keeps it). When it
  // is 4 (SCHEME_RADIAL) the read-out puts the x minimum at 0.
  int run_scheme = 0;
};

// The steps of the read-out that read fields from the symbols of their names with fixed
// defaults, in the order it takes them; kComputed fields are derived from others or read with
// a default that depends on them.
enum class SimReadStep : std::uint8_t {
  kComputed,
  kTool,
  kAnisotropic,
  kTensors,  // only for an anisotropic run
  kBackground,
  kDimension,
  kPolarization,
  kStructure,
  kSlabAlpha,   // rib/ridge structures
  kCoverAlpha,  // diffused to multilayer structures
  kEim,
  kOverlapWeight,
  kCharAngle,
  kBend,
  kRunKind,
  kModeMethod,
  kAbsorber,
  kProfileBuild,
};

// A field of the block by name (for listings and for the read-out): how it is read and, for a
// step other than kComputed, its default.
struct SimParamField {
  const char* name;
  int SimParams::*int_field;        // the field when it is an int, else null
  double SimParams::*double_field;  // the field when it is a double, else null
  SimReadStep step;
  double fallback;
};
// Every field of the block in declaration order (the catalogue's order, then the derived
// fields).
const SimParamField* sim_param_fields(int& count) noexcept;
double sim_param_value(const SimParams& params, const SimParamField& field) noexcept;

// The process-wide block.
SimParams& sim_params() noexcept;
// Restores the initial block and forgets any reduced design; for tests.
void reset_sim_params() noexcept;

// The grid of a run: step, minimum and maximum in x (transverse), y (second transverse) and z
// (propagation).
struct SimGrid {
  double dx, xmin, xmax;
  double dy, ymin, ymax;
  double dz, zmin, zmax;
};

// Reads the design's run parameters into the block and the grid (and, when kvals is not null,
// three reference wavenumbers into kvals[0..2]: k0 times the characteristic background index,
// k0 (char_nmin + char_delta/2) and k0 times the characteristic mode's effective index). Makes
// the design current and leaves it current. Returns 1, or 0 when an error was reported (the
// message has been printed and logged; the block and outputs are then partly filled) or the
// design is null (nothing is read).
//
// Errors: "Symbol %s referenced but not defined" for a missing background_index,
// free_space_wavelength (without free_space_wavenumber), slab_height, cover_index or delta
// (structure 3 without slab_index); "must define an index tensor for anisotropic calculation";
// "maximum number of index tensors exceeded"; "EIM requires dimension = 3."; "EIM requires
// structure = Diffused or Rib/Ridge.".
//
// The effective-index reduction (eim) rewrites the delta values of the design's segments; the
// block remembers the design and the values it replaced, and a later read-out of the same
// design starts from the original values, so reading twice gives the same result.
int read_sim_params(Circuit* design, SimGrid& outputs, double* kvals);

// Effective index of the vertical three-layer structure cover / film (film_index, thickness
// height) / substrate (reference_index) for mode 0 (TE) at the block's k0: structure 3
// (rib/ridge) and structure 2 (diffused, taken as its step-index equivalent). The reference
// index when no mode is guided. Any other structure reports "invalid structure type for
// effective index method." and gives the reference index.
double effective_index_1d(int structure, double cover_index, double reference_index,
                          double film_index, double height);

}  // namespace dibx
