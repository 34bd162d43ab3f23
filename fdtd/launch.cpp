/*
 * Fills the process-wide launch state that describes the beam or field started in a run. Selecting
 * a launch first fills its FDTD part, then fixes its z position, then reads the beam: launch 1
 * from the design's symbols, later ones from their launch records. Both readers end in the same
 * geometry step, which takes its defaults from the component being launched into. The run's
 * parameters must be set beforehand, because dimension, background index and polarization defaults
 * come from them.
 */
#include "fdtd/launch.h"

#include <cstdio>

#include "circuit/component.h"
#include "fdtd/launch_record.h"
#include "fdtd/sim_params.h"
#include "fdtd/sim_settings.h"
#include "geometry/component_props.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"
#include "runtime/text.h"
#include "symbols/codes.h"
#include "symbols/design_handle.h"

namespace dibx {
namespace {

struct LaunchModule {
  LaunchState state;
  double record_neff = kNotGiven;  // the record's launch_neff for launches 2 and up
};

// Reset assigns a fresh value to this same object, so references handed out by launch_state stay
// valid across it.
LaunchModule& module() {
  static LaunchModule m;
  return m;
}

// The run's background index (after any effective-index reduction).
double run_background() noexcept { return sim_params().reference_index; }

// launch_polarization when the design does not give it.
int default_polarization() noexcept {
  const SimParams& p = sim_params();
  if (p.pol == 0) return 0;
  return p.hfield == 0 ? 1 : 2;
}

// Expands a launch file name and, when file checking is on, reports one that cannot be opened.
void settle_file_name(char (&name)[256]) {
  // The file check must see the expanded name, so expansion is written back into the buffer first.
  copy_field(name, expand_symbol_ref(name, nullptr));
  if (module().state.file_check != 0 && data_file_exists(name) == 0) {
    raise_error("can't open file %s.", name);
  }
}

// The text of symbol `name` as a mode range text: its text, "%d" of a plain number, "*" when
// the symbol is missing.
void mode_text(const char* name, char (&out)[80]) {
  if (!sym_exists(name)) {
    copy_field(out, "*");
    return;
  }
  char text[80];
  sym_get_text(name, "*", text);
  double number = 0;
  // A numeric text is replaced by the symbol's integer value, so the range parser gets plain
  // digits; an empty text becomes the symbol's integer or 0. Other texts, such as "*", go on
  // unchanged.
  if (text[0] == '\0' || parse_decimal(text, number)) {
    std::snprintf(out, sizeof out, "%d", sym_get_int(name, 0));
  } else {
    copy_field(out, text);
  }
}

// Multimode ranges from the two texts; radial firsts and lasts below 2 become 1.
void set_mode_ranges(LaunchState& s, const char* modes, const char* radial) {
  parse_mode_range(modes, s.mode_range.first, s.mode_range.last, s.mode_range.step);
  ModeRange& r = s.mode_range_radial;
  parse_mode_range(radial, r.first, r.last, r.step);
  // Both ends are raised separately: a radial range read as 0 to 0 becomes 1 to 1, while 0 to 3
  // becomes 1 to 3.
  if (r.first < 2) r.first = 1;
  if (r.last < 2) r.last = 1;
  // The single-mode fields follow the start of the ranges, so they are set after the radial
  // correction.
  s.launch_mode = s.mode_range.first;
  s.launch_mode_radial = r.first;
}

// Where the record or symbol values of the geometry come from.
struct GeometrySource {
  const LaunchField* record;  // null: the symbols
  // With a record, neither prompt nor symbol is consulted and a value not given takes the
  // fallback. Without one, a null prompt selects the silent symbol read.
  double get(const char* prompt, const char* name, const Param LaunchField::*field,
             double fallback) const {
    if (record != nullptr) return given_or((record->*field).value, fallback);
    return prompt != nullptr ? sym_get_double_prompt(prompt, name, fallback)
                             : sym_get_double(name, fallback);
  }
};

// Steps 3 and 4 of a launch description: the geometry, from the launch component or, for a
// file launch without alignment, from the symbols (record) alone.
void resolve_geometry(LaunchState& s, const GeometrySource& src, double z) {
  const bool three_d = sim_params().dimension == 3;
  // Here the defaults are 0 and no component is looked up. The pathway, background index and delta
  // are not assigned on this route and keep what the state held before.
  if (s.launch_type == LAUNCH_FILE && s.launch_align_file == 0) {
    if (three_d) {
      s.launch_position_y = src.get("Launch Beam Position (Vertical) ?", "launch_position_y",
                                    &LaunchField::launch_position_y, 0);
    }
    s.launch_position =
        src.get("Launch Beam Position ?", "launch_position", &LaunchField::launch_position, 0);
    s.launch_angle = src.get(nullptr, "launch_angle", &LaunchField::launch_angle, 0);
    s.launch_theta = src.get(nullptr, "launch_theta", &LaunchField::launch_theta, 0);
    s.launch_width = src.get(nullptr, "launch_width", &LaunchField::launch_width, 0);
    s.launch_height = src.get(nullptr, "launch_height", &LaunchField::launch_height, 0);
    return;
  }
  s.launch_pathway = src.record != nullptr
                         ? src.record->launch_pathway
                         : sym_get_int_prompt("Pathway to Launch ?", "launch_pathway", 1);
  const int number = launch_component(s.launch_pathway, z);
  const Component* c = circuit_component(current_design(), number);
  // These defaults stand when no component is found: zero geometry and the run's own background
  // index.
  double position = 0, y = 0, angle = 0, width = 0, delta = 0, height = 0;
  double background = run_background();
  if (c != nullptr) {
    position = component_x(*c, z);
    y = component_y(*c, z);
    angle = component_angle(*c, z);
    width = horizontal_width(*c, z);
    delta = component_delta(*c, z);
    height = component_height(*c, z);
    background = given_or(c->background_index.value, run_background());
    // Only the component's defaults are adjusted here; a width or delta given by symbol or record
    // is taken as it is. A delta of 0 becomes 0.001 and one of -0.02 becomes 0.02.
    if (width == 0) width = 1.0;
    if (delta <= 0) delta = delta == 0 ? 0.001 : -delta;
    if (three_d) {
      // A negative structure on the component means that the run's structure applies.
      const int structure = c->structure >= 0 ? c->structure : sim_params().structure;
      double factor = 0;
      if (structure == STRUCT_DIFFUSED) factor = -0.5;
      if (structure == STRUCT_RIBRIDGE || structure == STRUCT_MULTILAYER) factor = 0.5;
      // Moves the default centre by half the height: with y = 0 and height 2 it becomes -1 for a
      // diffused structure and 1 for the two raised ones. A file launch keeps the component's own
      // y.
      if (s.launch_type != LAUNCH_FILE) y += factor * height;
    }
  }
  s.launch_background_index = src.get("Launch Beam Background Index ?", "launch_background_index",
                                      &LaunchField::launch_background_index, background);
  // Must follow the background index, which it subtracts so that the launch's peak index stays at
  // run background plus component delta. With a run background of 1.5 and a delta of 0.01, a
  // launch background of 1.45 gives a default of 0.06.
  s.launch_delta = src.get("Launch Beam Delta    ?", "launch_delta", &LaunchField::launch_delta,
                           run_background() + delta - s.launch_background_index);
  s.launch_width =
      src.get("Launch Beam Width    ?", "launch_width", &LaunchField::launch_width, width);
  s.launch_angle =
      src.get("Launch Beam Angle    ?", "launch_angle", &LaunchField::launch_angle, angle);
  s.launch_theta =
      src.get("Launch Beam Theta Angle    ?", "launch_theta", &LaunchField::launch_theta, 0);
  s.launch_position =
      src.get("Launch Beam Position ?", "launch_position", &LaunchField::launch_position, position);
  if (three_d) {
    s.launch_position_y = src.get("Launch Beam Position (Vertical) ?", "launch_position_y",
                                  &LaunchField::launch_position_y, y);
    s.launch_height =
        src.get("Launch Beam Height ?", "launch_height", &LaunchField::launch_height, height);
  }
}

}  // namespace

LaunchState& launch_state() noexcept { return module().state; }

void reset_launch_state() noexcept { module() = LaunchModule{}; }

void launch_from_symbols(double z) {
  LaunchState& s = module().state;
  // Set first, because both the switch below and resolve_geometry branch on it.
  s.launch_type = sym_get_int_prompt(
      "Enter Launch Type [0=File,1=WG-Mode,2=Gaussian,3=Rectangle,4=MM] ?", "launch_type", 2);
  s.launch_tilt = sym_get_int_prompt("Use Tilted Wavefront (0=No,1=Yes) ?", "launch_tilt", 0);
  s.launch_neff = sym_get_double("launch_neff", run_background());
  s.launch_polarization = sym_get_int("launch_polarization", default_polarization());
  s.launch_normalization = sym_get_int("launch_normalization", 0);
  s.launch_power = sym_get_double("launch_power", 1.0);
  s.launch_phase = sym_get_double("launch_phase", 0);
  switch (s.launch_type) {
    case LAUNCH_FILE: {
      char text[80];
      sym_get_text("launch_file", "", text);
      // The name offered in the question falls back from launch_file to launch_file_minor and then
      // to "launch.fld".
      if (text[0] == '\0') sym_get_text("launch_file_minor", "", text);
      if (text[0] == '\0') copy_field(text, "launch.fld");
      ask_text("Enter Launch File Name ?", text, s.launch_file, sizeof s.launch_file);
      settle_file_name(s.launch_file);
      // Cleared so that a second file name from an earlier launch does not linger when the run
      // needs just one.
      s.launch_file_minor[0] = '\0';
      if (sim_params().vector == 2) {
        sym_get_text("launch_file_minor", "", text);
        copy_field(s.launch_file_minor, text);
        settle_file_name(s.launch_file_minor);
      }
      s.launch_mode = sym_get_int("launch_mode", 0);
      break;
    }
    case LAUNCH_WGMODE:
      s.launch_mode = sym_get_int_prompt("WG Mode to Launch ?", "launch_mode", 0);
      s.launch_mode_radial = sym_get_int("launch_mode_radial", 1);
      break;
    case LAUNCH_RECTANGLE:
      s.random_set = sym_get_int("random_set", 0);
      s.random_amplitude = sym_get_int("random_amplitude", 0);
      break;
    case LAUNCH_MULTIMODE: {
      char modes[80], radial[80];
      mode_text("launch_mode", modes);
      mode_text("launch_mode_radial", radial);
      set_mode_ranges(s, modes, radial);
      s.random_set = sym_get_int_prompt("Random-Phase Set # ?", "random_set", 0);
      break;
    }
    default:
      break;
  }
  // resolve_geometry reads this flag to choose between symbols alone and the launch component, so
  // it has to be set before that call.
  s.launch_align_file = sym_get_int("launch_align_file", 0);
  resolve_geometry(s, GeometrySource{nullptr}, z);
  s.launch_length = sym_get_double("launch_length", 0);
  s.launch_grating =
      sym_get_int_prompt("Apply Grating Perturbation (0=No,1=Yes) ?", "launch_grating", 0);
  // Cleared up front, so switching the grating off also drops the values of a previous launch.
  s.grating_period = 0;
  s.grating_depth = 0;
  if (s.launch_grating != 0) {
    s.grating_period = sym_get_double_prompt("Grating Period ?", "grating_period", 0);
    s.grating_depth = sym_get_double_prompt("Grating Depth  ?", "grating_depth", 0);
  }
}

void launch_from_record(const LaunchField& r, double z) {
  LaunchState& s = module().state;
  // Kept as recorded, including the not-given mark, whereas the state's launch_neff below has the
  // run background filled in.
  module().record_neff = r.launch_neff.value;
  s.launch_type = r.launch_type;
  s.launch_tilt = r.launch_tilt;
  // A negative polarization in the record means not given; 0 is a real choice and is kept.
  s.launch_polarization =
      r.launch_polarization >= 0 ? r.launch_polarization : default_polarization();
  s.launch_normalization = r.launch_normalization;
  s.launch_power = given_or(r.launch_power.value, 1.0);
  s.launch_phase = given_or(r.launch_phase.value, 0);
  s.launch_neff = given_or(r.launch_neff.value, run_background());
  switch (s.launch_type) {
    case LAUNCH_FILE:
      copy_field(s.launch_file, r.launch_file[0] != '\0'         ? field_view(r.launch_file)
                                : r.launch_file_minor[0] != '\0' ? field_view(r.launch_file_minor)
                                                                 : "launch.fld");
      settle_file_name(s.launch_file);
      copy_field(s.launch_file_minor, field_view(r.launch_file_minor));
      // The second name is copied in every case, but expanded and checked only when the run uses
      // it.
      if (sim_params().vector == 2) settle_file_name(s.launch_file_minor);
      s.launch_mode = parse_leading_int(field_view(r.launch_mode));
      break;
    case LAUNCH_WGMODE: {
      // A single-mode launch uses just the start of the range; the last and step values are parsed
      // and dropped.
      int last = 0, step = 1;
      parse_mode_range(r.launch_mode, s.launch_mode, last, step);
      parse_mode_range(r.launch_mode_radial, s.launch_mode_radial, last, step);
      break;
    }
    case LAUNCH_RECTANGLE:
      s.random_set = r.launch_random_set;
      // The amplitude comes from the design's symbol even though the random set comes from the
      // record.
      s.random_amplitude = sym_get_int("random_amplitude", 0);
      break;
    case LAUNCH_MULTIMODE:
      set_mode_ranges(s, r.launch_mode, r.launch_mode_radial);
      s.random_set = r.launch_random_set;
      break;
    default:
      break;
  }
  s.launch_align_file = r.launch_align_file;
  resolve_geometry(s, GeometrySource{&r}, z);
  s.launch_length = given_or(r.launch_length.value, 0);
  // Launches read from records run without a grating, so values left by launch 1 are cleared.
  s.launch_grating = 0;
  s.grating_period = s.grating_depth = 0;
}

int launch_count() {
  const Circuit* design = current_design();
  const int n = design != nullptr ? design->launch_count : 0;
  // Launch 1 can be described by symbols alone, so the count is 1 even without a design or
  // records.
  return n < 2 ? 1 : n;
}

void launch_select(int k, double z) {
  Circuit* design = current_design();
  // Records are indexed from 1 to launch_count, so k is used as the index without a shift.
  const bool records =
      design != nullptr && design->launch_fields != nullptr && k >= 1 && k <= design->launch_count;
  const LaunchField* record = records ? &design->launch_fields[k] : nullptr;
  // Launch 1 may lack a record, but a higher one may not; the record branches below rely on this
  // when they dereference it. The state is still untouched when a number is refused.
  if (k < 1 || k > launch_count() || (k > 1 && record == nullptr)) {
    raise_error("Internal Error in PublicLaunchSetIndex");
    return;
  }
  LaunchState& s = module().state;
  s.current = k;
  // Launch 1 also takes its FDTD part from a record when there is one, although its beam is read
  // from the symbols further down.
  if (record != nullptr) {
    launch_fdtd_from_record(*record);
  } else {
    launch_fdtd_from_symbols();
  }
  const double offset = sym_get_double("fdtd_source_offset", 0);
  if (k == 1) {
    module().record_neff = kNotGiven;
    // The not-given mark as fallback tells a missing symbol from an explicit 0. With z = 3 and an
    // offset of 2, a missing symbol gives 5 and an explicit 0 gives 2.
    const double given = sym_get_double("launch_position_z", kNotGiven);
    s.launch_z = (is_not_given(given) ? z : given) + offset;
    // The component's geometry is evaluated at the shifted launch position, not at the z passed
    // in.
    launch_from_symbols(s.launch_z);
  } else {
    s.launch_z = given_or(record->launch_position_z.value, z) + offset;
    launch_from_record(*record, s.launch_z);
  }
  // Replaces the sizes taken from the component by the given ones, or 0 when not given. It has to
  // come after the beam is read, since that step would overwrite these fields.
  if (s.fdtd_excitation_spatial > 0) {
    if (k == 1) {
      s.launch_width = sym_get_double("launch_width", 0);
      s.launch_height = sym_get_double("launch_height", 0);
      s.launch_length = sym_get_double("launch_length", 0);
    } else {
      s.launch_width = given_or(record->launch_width.value, 0);
      s.launch_height = given_or(record->launch_height.value, 0);
      s.launch_length = given_or(record->launch_length.value, 0);
    }
  }
}

// Gives the not-given mark for launch 1 and after a reset, so a caller can tell a recorded index
// from a filled-in default.
double launch_record_neff() noexcept { return module().record_neff; }

}  // namespace dibx
