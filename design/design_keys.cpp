/*
 * Describes the records of a design as tables of rows, each giving a key's name, value kind and
 * field offset and the rules for omitting and evaluating it, so a field can be found from its name
 * without code of its own. Lookup in a single table goes through a hash index built on the table's
 * first use. Keys of component blocks come from several tables at once, so their combined answers
 * are worked out once per component type and kept in a second index. Both lookups fall back to a
 * plain search when memory for the index runs out.
 */
#include "design/design_keys.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "materials/material.h"

namespace dibx {
namespace {

// Builds a row for a parameter field. Size stays 0 because only text rows carry one, and
// evaluation is on unless evaluated() replaces it; equal and text are the comparison values that
// the kEqual and kText rows below supply.
constexpr Key param(const char* name, std::size_t offset, Omit omit, double equal = 0.0,
                    const char* text = nullptr) {
  return {name,    ValueKind::kParam, static_cast<std::uint32_t>(offset), 0, omit, equal, text,
          nullptr, Eval::kAlways};
}
// A row whose field the evaluation pass evaluates only when `eval` says so.
constexpr Key evaluated(Eval eval, Key key) {
  key.eval = eval;
  return key;
}
// Integers are never evaluated. A row with names belongs to a field whose values have words in
// that family; kind lets taper and profile rows reuse this helper with their own value kind.
constexpr Key integer(const char* name, std::size_t offset, Omit omit, double equal = 0.0,
                      const EnumFamily* names = nullptr, ValueKind kind = ValueKind::kInt) {
  return {name,  kind,        static_cast<std::uint32_t>(offset), 0, omit, equal, nullptr,
          names, Eval::kNever};
}
constexpr Key named(const char* name, std::size_t offset, Omit omit, double equal,
                    const EnumFamily& names) {
  return integer(name, offset, omit, equal, &names);
}
constexpr Key taper(const char* name, std::size_t offset) {
  return integer(name, offset, Omit::kZero, 0.0, &kTaperNames, ValueKind::kTaper);
}
// size is that of the field itself, taken by DIBX_TEXT from the member, so that it follows a
// change of the field's length.
constexpr Key text(const char* name, std::size_t offset, std::size_t size, Omit omit) {
  return {name,
          ValueKind::kText,
          static_cast<std::uint32_t>(offset),
          static_cast<std::uint32_t>(size),
          omit,
          0.0,
          nullptr,
          nullptr,
          Eval::kNever};
}
constexpr Key plain(const char* name, std::size_t offset) {
  return {name,
          ValueKind::kPlainNumber,
          static_cast<std::uint32_t>(offset),
          0,
          Omit::kSpecial,
          0.0,
          nullptr,
          nullptr,
          Eval::kNever};
}
// A coordinate row names the value field alone; the reference that may place it sits in a separate
// field of the end point, such as x_ref beside x.
constexpr Key coord(const char* name, std::size_t offset) {
  return {name,    ValueKind::kCoord, static_cast<std::uint32_t>(offset),
          0,       Omit::kSpecial,    0.0,
          nullptr, nullptr,           Eval::kAlways};
}

// Offsets of parts such as segment.arc_type are taken from the start of the whole Component, so
// common and type-specific rows share one base address.
#define DIBX_AT(Record, member) offsetof(Record, member)
// Expands to two arguments, offset and size, which fill two parameters of text(). declval appears
// only inside sizeof, so no record is ever created.
#define DIBX_TEXT(Record, member) offsetof(Record, member), sizeof(std::declval<Record&>().member)

using C = Component;
using E = EndPoint;

// Keys that a component of any type accepts. A key of the type's own table with the same name
// would hide one of these, because that table is searched first.
const Key kCommon[] = {
    named("structure", DIBX_AT(C, structure), Omit::kEqual, -1, kStructNames),
    integer("profile_type", DIBX_AT(C, profile_type), Omit::kEqual, -1, &kProfileNames,
            ValueKind::kProfile),
    named("combine_mode", DIBX_AT(C, combine_mode), Omit::kZero, 0, kCombineNames),
    named("width_measure", DIBX_AT(C, width_measure), Omit::kZero, 0, kWidthNames),
    integer("priority", DIBX_AT(C, priority), Omit::kZero),
    named("color", DIBX_AT(C, color), Omit::kEqual, -1, kColorNames),
    integer("mask_layer", DIBX_AT(C, mask_layer), Omit::kZero),
    integer("simulated_bend", DIBX_AT(C, simulated_bend), Omit::kFlag),
    param("simulated_bend_radius", DIBX_AT(C, simulated_bend_radius), Omit::kZero),
    param("background_index", DIBX_AT(C, background_index), Omit::kDefault),
    param("background_alpha", DIBX_AT(C, background_alpha), Omit::kDefault),
    integer("electrode_type", DIBX_AT(C, electrode_type), Omit::kZero),
    param("electrode_parameter", DIBX_AT(C, electrode_parameter), Omit::kZero),
    param("sidewall_angle", DIBX_AT(C, sidewall_angle), Omit::kZero),
    param("reference_angle", DIBX_AT(C, reference_angle), Omit::kZero),
    integer("delta_tensor", DIBX_AT(C, delta_tensor), Omit::kNegative),
    text("comp_name", DIBX_TEXT(C, comp_name), Omit::kZero),
    text("comment", DIBX_TEXT(C, comment), Omit::kZero),
    text("tags", DIBX_TEXT(C, tags), Omit::kZero),
};

// These keys may stand alone, for every end, or after "begin." or "end." to address one of them.
// The kText rows carry a text, here the key's own name, where other rows leave null.
const Key kEndpoint[] = {
    coord("x", DIBX_AT(E, x)),
    coord("y", DIBX_AT(E, y)),
    coord("z", DIBX_AT(E, z)),
    param("height", DIBX_AT(E, height), Omit::kText, 0, "height"),
    param("width", DIBX_AT(E, width), Omit::kText, 0, "width"),
    param("delta", DIBX_AT(E, delta), Omit::kText, 0, "delta"),
    param("alpha", DIBX_AT(E, alpha), Omit::kText, 0, "alpha"),
    integer("layer_table", DIBX_AT(E, layer_table), Omit::kZero),
};

// Accepted without a prefix only: search_component_key looks here just for names that did not
// start with "begin." or "end.", so begin.mat_name is refused.
const Key kSharedEndpoint[] = {
    param("n2_index", DIBX_AT(E, n2_index), Omit::kZero),
    param("n2_alpha", DIBX_AT(E, n2_alpha), Omit::kZero),
    param("n2_scoef", DIBX_AT(E, n2_scoef), Omit::kZero),
    param("dsp_wref", DIBX_AT(E, dsp_wref), Omit::kDefault),
    param("dsp_w0", DIBX_AT(E, dsp_w0), Omit::kDefault),
    integer("mat_index", DIBX_AT(E, mat_index), Omit::kAlways),
    text("mat_name", DIBX_TEXT(E, mat_name), Omit::kZero),
};

// The arc radius and angles carry Eval::kArc, as they are not always input: complete_arc derives
// some of them by arc type, with ARC_RADIUS both angles from the given radius, with ARC_COSINE all
// three values.
const Key kSegmentKeys[] = {
    taper("position_taper", DIBX_AT(C, segment.position_taper)),
    taper("index_taper", DIBX_AT(C, segment.index_taper)),
    taper("width_taper", DIBX_AT(C, segment.width_taper)),
    taper("height_taper", DIBX_AT(C, segment.height_taper)),
    taper("position_y_taper", DIBX_AT(C, segment.position_y_taper)),
    integer("layer_taper", DIBX_AT(C, segment.layer_taper), Omit::kZero),
    integer("orientation", DIBX_AT(C, segment.orientation), Omit::kZero),
    integer("extended", DIBX_AT(C, segment.extended), Omit::kZero),
    param("euler_psi", DIBX_AT(C, segment.euler_psi), Omit::kZero),
    named("arc_type", DIBX_AT(C, segment.arc_type), Omit::kZero, 0, kArcNames),
    evaluated(Eval::kArc, param("arc_radius", DIBX_AT(C, segment.arc_radius), Omit::kSpecial)),
    evaluated(Eval::kArc, param("arc_iangle", DIBX_AT(C, segment.arc_iangle), Omit::kSpecial)),
    evaluated(Eval::kArc, param("arc_fangle", DIBX_AT(C, segment.arc_fangle), Omit::kSpecial)),
    integer("as_polygon", DIBX_AT(C, segment.orientation), Omit::kAlways),
};

const Key kPolygonKeys[] = {
    param("xscale", DIBX_AT(C, polygon.xscale), Omit::kEqual, 1.0),
    param("zscale", DIBX_AT(C, polygon.zscale), Omit::kEqual, 1.0),
    param("angle", DIBX_AT(C, polygon.angle), Omit::kZero),
};

const Key kLensKeys[] = {
    named("shape", DIBX_AT(C, lens.shape), Omit::kZero, 0, kLensNames),
    integer("iscircle", DIBX_AT(C, lens.iscircle), Omit::kZero),
    param("rfront", DIBX_AT(C, lens.rfront), Omit::kText, 0, "inf"),
    param("rback", DIBX_AT(C, lens.rback), Omit::kText, 0, "-inf"),
    param("tcenter", DIBX_AT(C, lens.tcenter), Omit::kZero),
    param("angle", DIBX_AT(C, lens.angle), Omit::kZero),
};

const Key kMarkKeys[] = {
    named("type", DIBX_AT(C, mark.type), Omit::kNever, 0, kMarkNames),
    param("thickness", DIBX_AT(C, mark.thickness), Omit::kDefault),
};

#define DIBX_TM(member) DIBX_AT(C, time_monitor.member)
const Key kTimeMonitorKeys[] = {
    named("type", DIBX_TM(type), Omit::kNever, 0, kTimeMonitorNames),
    integer("timeaverage", DIBX_TM(timeaverage), Omit::kZero),
    integer("fieldcomponent", DIBX_TM(fieldcomponent), Omit::kZero),
    integer("complexmonitor", DIBX_TM(complexmonitor), Omit::kZero),
    integer("monitoroutputmask", DIBX_TM(monitoroutputmask), Omit::kSpecial),
    named("monitoroutputformat", DIBX_TM(monitoroutputformat), Omit::kEqual, 11, kOutputNames),
    integer("fieldoutputmask", DIBX_TM(fieldoutputmask), Omit::kZero),
    named("fieldoutputformat", DIBX_TM(fieldoutputformat), Omit::kEqual, 11, kOutputNames),
    named("frequencyanalysis", DIBX_TM(frequencyanalysis), Omit::kEqual, 1, kAnalysisNames),
    integer("forcefft", DIBX_TM(forcefft), Omit::kZero),
    param("phi", DIBX_TM(phi), Omit::kZero),
    param("theta", DIBX_TM(theta), Omit::kZero),
    param("xsize", DIBX_TM(xsize), Omit::kDefault),
    param("ysize", DIBX_TM(ysize), Omit::kDefault),
    param("zsize", DIBX_TM(zsize), Omit::kDefault),
    param("length", DIBX_TM(length), Omit::kZero),
    param("dx", DIBX_TM(dx), Omit::kDefault),
    param("dy", DIBX_TM(dy), Omit::kDefault),
    param("dz", DIBX_TM(dz), Omit::kDefault),
    param("fmin", DIBX_TM(fmin), Omit::kDefault),
    param("fmax", DIBX_TM(fmax), Omit::kDefault),
    param("df", DIBX_TM(df), Omit::kDefault),
    text("monitor_file", DIBX_TEXT(C, time_monitor.monitor_file), Omit::kZero),
    text("monitor_file_minor", DIBX_TEXT(C, time_monitor.monitor_file_minor), Omit::kZero),
    text("monitor_file_ex", DIBX_TEXT(C, time_monitor.monitor_file_ex), Omit::kZero),
    text("monitor_file_ey", DIBX_TEXT(C, time_monitor.monitor_file_ey), Omit::kZero),
    text("monitor_file_hx", DIBX_TEXT(C, time_monitor.monitor_file_hx), Omit::kZero),
    text("monitor_file_hy", DIBX_TEXT(C, time_monitor.monitor_file_hy), Omit::kZero),
    integer("overlap_type", DIBX_TM(overlap_type), Omit::kZero),
};
#undef DIBX_TM

const Key kReferenceKeys[] = {
    text("indfile", DIBX_TEXT(C, reference.indfile), Omit::kZero),
};

using M = Monitor;
// Offsets here count from a Monitor, not a Component, so these rows must be applied to a Monitor's
// address.
const Key kMonitor[] = {
    integer("pathway", DIBX_AT(M, pathway), Omit::kNever),
    named("monitor_type", DIBX_AT(M, monitor_type), Omit::kNever, 0, kMonitorNames),
    integer("monitor_tilt", DIBX_AT(M, monitor_tilt), Omit::kNever),
    integer("monitor_mode", DIBX_AT(M, monitor_mode), Omit::kNever),
    integer("monitor_mode_radial", DIBX_AT(M, monitor_mode_radial), Omit::kEqual, 1),
    integer("monitor_polarization", DIBX_AT(M, monitor_polarization), Omit::kEqual, -1),
    named("monitor_component", DIBX_AT(M, monitor_component), Omit::kEqual, 1, kComponentNames),
    integer("monitor_normalization", DIBX_AT(M, monitor_normalization), Omit::kZero),
    integer("monitor_shape", DIBX_AT(M, monitor_shape), Omit::kZero),
    param("monitor_background_index", DIBX_AT(M, monitor_background_index), Omit::kDefault),
    param("monitor_delta", DIBX_AT(M, monitor_delta), Omit::kDefault),
    param("monitor_neff", DIBX_AT(M, monitor_neff), Omit::kDefault),
    param("monitor_width", DIBX_AT(M, monitor_width), Omit::kDefault),
    param("monitor_height", DIBX_AT(M, monitor_height), Omit::kDefault),
    param("monitor_position_y", DIBX_AT(M, monitor_position_y), Omit::kDefault),
    text("monitor_layers", DIBX_TEXT(M, monitor_layers), Omit::kZero),
    text("monitor_file", DIBX_TEXT(M, monitor_file), Omit::kZero),
    text("monitor_file_minor", DIBX_TEXT(M, monitor_file_minor), Omit::kZero),
};

using L = LaunchField;
// Stringizing the argument makes the key and the field in LaunchField the same word, so renaming
// such a field also renames its key. The ## before __VA_ARGS__ drops the comma when no comparison
// value follows.
#define DIBX_LP(key, omit, ...) param(#key, DIBX_AT(L, key), omit, ##__VA_ARGS__)
#define DIBX_LI(key, omit, ...) integer(#key, DIBX_AT(L, key), omit, ##__VA_ARGS__)
// Among the polarizer's matrix entries, jm11r and jm22r compare with 1.0 and the others with zero,
// which together form the identity matrix.
const Key kLaunch[] = {
    DIBX_LI(launch_pathway, Omit::kNever),
    named("launch_type", DIBX_AT(L, launch_type), Omit::kNever, 0, kLaunchNames),
    DIBX_LI(launch_tilt, Omit::kNever),
    text("launch_mode", DIBX_TEXT(L, launch_mode), Omit::kNever),
    text("launch_mode_radial", DIBX_TEXT(L, launch_mode_radial), Omit::kNever),
    DIBX_LI(launch_random_set, Omit::kZero),
    DIBX_LI(launch_polarization, Omit::kEqual, -1),
    DIBX_LI(launch_normalization, Omit::kZero),
    DIBX_LI(launch_align_file, Omit::kZero),
    DIBX_LP(launch_background_index, Omit::kDefault),
    DIBX_LP(launch_delta, Omit::kDefault),
    DIBX_LP(launch_neff, Omit::kDefault),
    DIBX_LP(launch_angle, Omit::kDefault),
    DIBX_LP(launch_theta, Omit::kDefault),
    DIBX_LP(launch_width, Omit::kDefault),
    DIBX_LP(launch_height, Omit::kDefault),
    DIBX_LP(launch_length, Omit::kDefault),
    DIBX_LP(launch_position, Omit::kDefault),
    DIBX_LP(launch_position_y, Omit::kDefault),
    DIBX_LP(launch_position_z, Omit::kDefault),
    text("launch_file", DIBX_TEXT(L, launch_file), Omit::kZero),
    text("launch_file_minor", DIBX_TEXT(L, launch_file_minor), Omit::kZero),
    DIBX_LP(launch_power, Omit::kEqual, 1.0),
    DIBX_LP(launch_phase, Omit::kZero),
    DIBX_LI(launch_polarizer, Omit::kZero),
    DIBX_LI(launch_polarizer_mode, Omit::kZero),
    DIBX_LP(launch_polarizer_angle, Omit::kZero),
    DIBX_LP(launch_polarizer_azimuth, Omit::kZero),
    DIBX_LP(launch_polarizer_ellipticity, Omit::kZero),
    DIBX_LP(launch_polarizer_jm11r, Omit::kEqual, 1.0),
    DIBX_LP(launch_polarizer_jm11i, Omit::kZero),
    DIBX_LP(launch_polarizer_jm12r, Omit::kZero),
    DIBX_LP(launch_polarizer_jm12i, Omit::kZero),
    DIBX_LP(launch_polarizer_jm21r, Omit::kZero),
    DIBX_LP(launch_polarizer_jm21i, Omit::kZero),
    DIBX_LP(launch_polarizer_jm22r, Omit::kEqual, 1.0),
    DIBX_LP(launch_polarizer_jm22i, Omit::kZero),
    DIBX_LI(fdtd_excitation_type, Omit::kEqual, -1),
    DIBX_LI(fdtd_excitation_spatial, Omit::kZero),
    DIBX_LI(fdtd_excitation_direction, Omit::kEqual, -1),
    DIBX_LI(fdtd_launch_pwx, Omit::kEqual, -1),
    DIBX_LP(fdtd_wavelength, Omit::kDefault),
    DIBX_LP(fdtd_ramp_time, Omit::kDefault),
    DIBX_LP(fdtd_ramp_off_time, Omit::kDefault),
    DIBX_LP(fdtd_delay_time, Omit::kDefault),
    DIBX_LP(fdtd_shutoff_time, Omit::kDefault),
    DIBX_LP(fdtd_chirp_coef, Omit::kDefault),
    DIBX_LI(fdtd_currentdirection_auto, Omit::kEqual, 1),
    DIBX_LP(fdtd_currentdirection_x, Omit::kZero),
    DIBX_LP(fdtd_currentdirection_y, Omit::kEqual, 1.0),
    DIBX_LP(fdtd_currentdirection_z, Omit::kZero),
};
#undef DIBX_LP
#undef DIBX_LI

using U = UserFunction;
// filename and expression are two keys for the same source field, so storing one overwrites the
// other. The point counts are parameters that the evaluation pass leaves alone, and the ranges are
// plain numbers.
const Key kUserFunction[] = {
    named("type", DIBX_AT(U, type), Omit::kSpecial, 0, kUserFunctionNames),
    text("filename", DIBX_TEXT(U, source), Omit::kSpecial),
    text("expression", DIBX_TEXT(U, source), Omit::kSpecial),
    evaluated(Eval::kNever, param("xpoints", DIBX_AT(U, xpoints), Omit::kSpecial)),
    evaluated(Eval::kNever, param("ypoints", DIBX_AT(U, ypoints), Omit::kSpecial)),
    evaluated(Eval::kNever, param("zpoints", DIBX_AT(U, zpoints), Omit::kSpecial)),
    plain("xmin", DIBX_AT(U, xmin)),
    plain("xmax", DIBX_AT(U, xmax)),
    plain("ymin", DIBX_AT(U, ymin)),
    plain("ymax", DIBX_AT(U, ymax)),
    plain("zmin", DIBX_AT(U, zmin)),
    plain("zmax", DIBX_AT(U, zmax)),
};

// Grating parameters are evaluated where the grating is used.
#define DIBX_GP(key, omit, ...) \
  evaluated(Eval::kNever, param(#key, DIBX_AT(U, key), omit, ##__VA_ARGS__))
// Grating rows address the same UserFunction record as kUserFunction but form a table of their
// own, so a lookup has to be given the right one of the two.
const Key kGrating[] = {
    integer("gr_profile_type", DIBX_AT(U, gr_profile_type), Omit::kNever),
    named("gr_apodization_type", DIBX_AT(U, gr_apodization_type), Omit::kNever, 0,
          kApodizationNames),
    named("gr_chirp_type", DIBX_AT(U, gr_chirp_type), Omit::kNever, 0, kChirpNames),
    DIBX_GP(gr_phase, Omit::kNever),
    DIBX_GP(gr_period, Omit::kNever),
    DIBX_GP(gr_duty, Omit::kEqual, 0.5),
    DIBX_GP(gr_bias, Omit::kZero),
    DIBX_GP(gr_apodization_coef, Omit::kNever),
    DIBX_GP(gr_chirp_coef, Omit::kNever),
};
#undef DIBX_GP

const Key kLayer[] = {
    param("height", DIBX_AT(Layer, height), Omit::kNever),
    param("index", DIBX_AT(Layer, index), Omit::kNever),
    param("alpha", DIBX_AT(Layer, alpha), Omit::kNever),
    integer("tensor", DIBX_AT(Layer, tensor), Omit::kZero),
};

const Key kMedium[] = {
    param("inf", DIBX_AT(Medium, inf), Omit::kNever),
    param("chi2", DIBX_AT(Medium, chi2), Omit::kZero),
    param("chi3", DIBX_AT(Medium, chi3), Omit::kZero),
    param("chi3_scoef", DIBX_AT(Medium, chi3_scoef), Omit::kZero),
};

// Evaluated by the electrode utility where it is used.
#define DIBX_EP(key) \
  evaluated(Eval::kNever, param(#key, DIBX_AT(ElectrodeLayer, key), Omit::kNever))
const Key kElectrodeLayer[] = {DIBX_EP(height), DIBX_EP(epsx), DIBX_EP(epsy),
                               DIBX_EP(rx),     DIBX_EP(ry),   DIBX_EP(n0)};
#undef DIBX_EP

// For fields held as strings of their own, whose rows carry no size; text() serves fields of fixed
// size.
constexpr Key owned_text(const char* name, std::size_t offset) {
  return {
      name,    ValueKind::kString, static_cast<std::uint32_t>(offset), 0, Omit::kZero, 0.0, nullptr,
      nullptr, Eval::kNever};
}
const Key kScan[] = {
    owned_text("variable", DIBX_AT(ScanInfo, variable)),
    plain("start", DIBX_AT(ScanInfo, start)),
    plain("finish", DIBX_AT(ScanInfo, finish)),
    plain("increment", DIBX_AT(ScanInfo, increment)),
    owned_text("scanprefix", DIBX_AT(ScanInfo, scanprefix)),
    owned_text("metaprefix", DIBX_AT(ScanInfo, metaprefix)),
    owned_text("precmd", DIBX_AT(ScanInfo, precmd)),
    owned_text("postcmd", DIBX_AT(ScanInfo, postcmd)),
};

const Key kTerm[] = {
    param("delta", DIBX_AT(DispersionTerm, delta), Omit::kNever),
    integer("a", DIBX_AT(DispersionTerm, a), Omit::kNever),
    param("b", DIBX_AT(DispersionTerm, b), Omit::kNever),
    param("c", DIBX_AT(DispersionTerm, c), Omit::kNever),
};

#undef DIBX_AT
#undef DIBX_TEXT

// Hash indexes of the tables, built on first use: reading is on the hot path.
struct TableIndex {
  const Key* rows;
  // Keys are views of the row names and values point at the rows, so the tables have to live as
  // long as the index; being static constants, they do.
  std::unordered_map<std::string_view, const Key*> by_name;
};

// Finds a table's index by a short linear scan, or builds it on the first request. The table has
// to be passed whole: a shorter span starting at the same row would match the same address and
// share an index of different rows. The reference holds until another table is added, since growth
// of the vector moves its elements; find_key uses it at once and returns a pointer to a row, which
// stays valid.
const TableIndex& index_of(std::span<const Key> table) {
  static std::vector<TableIndex> indexes;
  for (const TableIndex& index : indexes) {
    if (index.rows == table.data()) return index;
  }
  TableIndex index{table.data(), {}};
  // emplace keeps the first row when a name occurs twice, the same choice as the fallback search
  // in find_key.
  for (const Key& key : table) index.by_name.emplace(key.name, &key);
  indexes.push_back(std::move(index));
  return indexes.back();
}

}  // namespace

// These spans view static arrays, so callers may keep them, and pointers to their rows, for the
// whole run.
std::span<const Key> common_keys() noexcept { return kCommon; }
std::span<const Key> endpoint_keys() noexcept { return kEndpoint; }
std::span<const Key> shared_endpoint_keys() noexcept { return kSharedEndpoint; }
std::span<const Key> monitor_keys() noexcept { return kMonitor; }
std::span<const Key> launch_keys() noexcept { return kLaunch; }
std::span<const Key> user_function_keys() noexcept { return kUserFunction; }
std::span<const Key> grating_keys() noexcept { return kGrating; }
std::span<const Key> layer_keys() noexcept { return kLayer; }
std::span<const Key> medium_keys() noexcept { return kMedium; }
std::span<const Key> term_keys() noexcept { return kTerm; }
std::span<const Key> electrode_layer_keys() noexcept { return kElectrodeLayer; }
std::span<const Key> scan_keys() noexcept { return kScan; }

// A number that matches no case leaves the switch and gets the empty span, just like a simulation
// region or a vacant slot. Without a default label, compilers can warn when a new component type
// is not handled.
std::span<const Key> component_keys(int type) noexcept {
  switch (static_cast<ComponentType>(type)) {
    case kSegment:
      return kSegmentKeys;
    case kPolygon:
      return kPolygonKeys;
    case kLens:
      return kLensKeys;
    case kMark:
      return kMarkKeys;
    case kTimeMonitor:
      return kTimeMonitorKeys;
    case kCircuitReference:
      return kReferenceKeys;
    case kSimulationRegion:
    case kVacant:
      break;
  }
  return {};
}

const Key* find_key(std::span<const Key> table, std::string_view name) noexcept {
  // An empty span may have a null data pointer, which would then be cached as a table; this is the
  // normal case for component types without keys of their own.
  if (table.empty()) return nullptr;
  try {
    const TableIndex& index = index_of(table);
    const auto it = index.by_name.find(name);
    return it == index.by_name.end() ? nullptr : it->second;
  } catch (...) {
    // Without memory for the index, search the rows themselves.
    for (const Key& key : table) {
      if (name == key.name) return &key;
    }
    return nullptr;
  }
}

namespace {

// The answer of find_component_key by the rules themselves, one table after another.
ComponentKey search_component_key(int type, std::string_view name) noexcept {
  // The order sets precedence: the type's own keys, then the common ones, then the end-point keys.
  if (const Key* key = find_key(component_keys(type), name)) return {key, KeyScope::kRecord};
  if (const Key* key = find_key(common_keys(), name)) return {key, KeyScope::kRecord};
  KeyScope scope = KeyScope::kEveryEnd;
  std::string_view field = name;
  // For "begin.width" six characters go, the scope becomes kBeginOnly and "width" is looked up in
  // the end-point table; plain "width" finds the same row with kEveryEnd.
  if (field.starts_with("begin.")) {
    field.remove_prefix(6);
    scope = KeyScope::kBeginOnly;
  } else if (field.starts_with("end.")) {
    field.remove_prefix(4);
    scope = KeyScope::kEndOnly;
  }
  const Key* key = find_key(endpoint_keys(), field);
  if (!key && scope == KeyScope::kEveryEnd) key = find_key(shared_endpoint_keys(), field);
  // A miss gives a null key with kRecord, the same pair as an empty slot of NameTable, so both
  // ways of lookup answer alike.
  return {key, key ? scope : KeyScope::kRecord};
}

// The names one component type accepts, with their answers: open addressing over a
// power-of-two table at most half full, an FNV-1a hash of the name (block lines are read one
// key lookup each, so this is on the path of every line).
class NameTable {
 public:
  // Takes at least 16 slots and doubles until they are twice the entries: the 64 names of a
  // segment need 128, the 79 of a time monitor 256. Equal names end in one slot, the later answer
  // replacing the earlier.
  void build(const std::vector<std::pair<std::string_view, ComponentKey>>& entries) {
    std::size_t size = 16;
    while (size < 2 * entries.size()) size *= 2;
    slots_.assign(size, Slot{});
    for (const auto& [name, found] : entries) {
      std::size_t i = hash(name) & (size - 1);
      while (slots_[i].found.key && slots_[i].name != name) i = (i + 1) & (size - 1);
      slots_[i] = {name, found};
    }
  }
  // Needs build to have run, because the mask of a table without slots would wrap round. The loop
  // has no bound of its own: it ends since at least half the slots are empty, and reaching one
  // proves the name absent, as entries are not removed one by one.
  ComponentKey find(std::string_view name) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(name) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.found.key || slot.name == name) return slot.found;
    }
  }

 private:
  struct Slot {
    std::string_view name;
    // A null key marks a free slot, so only entries with a key may be stored.
    ComponentKey found{nullptr, KeyScope::kRecord};
  };
  static std::size_t hash(std::string_view name) noexcept {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Folds high bits into the low ones, the only ones the slot mask keeps.
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  std::vector<Slot> slots_;
};

// Every name a component block of each type accepts, with its answer.
struct ComponentKeyIndex {
  // A deque, because adding at its end leaves earlier strings in place; a vector would move them
  // as it grows and could leave the views in the tables dangling.
  std::deque<std::string> names;  // the prefixed names the tables point into
  // One table per type number from 0 to kVacant, which has to remain the highest.
  NameTable by_type[kVacant + 1];

  ComponentKeyIndex() {
    std::vector<std::string_view> candidates;
    for (std::span<const Key> table : {common_keys(), endpoint_keys(), shared_endpoint_keys()}) {
      for (const Key& key : table) candidates.emplace_back(key.name);
    }
    // Only these keys take a prefix; the eight rows give sixteen names. The shared end-point keys
    // are left out here because the search would refuse them with a prefix.
    for (const Key& key : endpoint_keys()) {
      for (const char* prefix : {"begin.", "end."}) {
        candidates.emplace_back(names.emplace_back(std::string(prefix) + key.name));
      }
    }
    for (int type = 0; type <= kVacant; ++type) {
      std::vector<std::string_view> all = candidates;
      for (const Key& key : component_keys(type)) all.emplace_back(key.name);
      std::vector<std::pair<std::string_view, ComponentKey>> entries;
      for (std::string_view name : all) {
        // Asking the rule search itself, rather than repeating its precedence here, makes the
        // table give the same answers as the fallback.
        const ComponentKey found = search_component_key(type, name);
        if (found.key) entries.emplace_back(name, found);
      }
      by_type[type].build(entries);
    }
  }
};

}  // namespace

ComponentKey find_component_key(int type, std::string_view name) noexcept {
  try {
    // Built on the first call, whatever the type. If construction throws, the static stays
    // uninitialized, this call uses the search below and the next call tries again.
    static const ComponentKeyIndex index;
    // by_type has no table for such a number, yet the search still answers for common and
    // end-point names.
    if (type < 0 || type > kVacant) return search_component_key(type, name);
    return index.by_type[type].find(name);
  } catch (...) {
    // Without memory for the index, search the tables themselves.
    return search_component_key(type, name);
  }
}

}  // namespace dibx
