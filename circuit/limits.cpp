#include "circuit/limits.h"

#include <algorithm>

#include "runtime/environment.h"
#include "runtime/settings.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

constexpr int kDefaultMaxSymbols = 3000;

struct DesignSettingsState {
  CapacityLimits limits;
  DesignFlags flags;
  bool read = false;
};

DesignSettingsState& state() noexcept {
  static DesignSettingsState s;
  return s;
}

int morvel_int(const char* key, int fallback) {
  return ini_section_get_int("MORVEL", key, fallback);
}

}  // namespace

const CapacityLimits& capacity_limits() noexcept { return state().limits; }

void set_capacity_limits(const CapacityLimits& limits) noexcept {
  CapacityLimits& l = state().limits;
  l = limits;
  for (int* v : {&l.max_pathways, &l.max_monitors, &l.max_launch_fields, &l.max_layers,
                 &l.max_layer_tables, &l.max_index_tensors, &l.max_user_functions, &l.max_modes}) {
    *v = std::max(*v, 1);
  }
  l.material_reserve = std::max(l.material_reserve, 0);
}

const DesignFlags& design_flags() noexcept { return state().flags; }

void set_design_flags(const DesignFlags& flags) noexcept { state().flags = flags; }

void read_design_settings_once() {
  DesignSettingsState& s = state();
  if (s.read) return;
  s.read = true;
  DesignFlags& f = s.flags;
  f.internal = env_get_int("VORTA_INTERNAL", f.internal);
  f.debug_circuit = morvel_int("DebugCircuit", f.debug_circuit);
  f.safe_circuit = morvel_int("SafeCircuit", f.safe_circuit);
  // Values configured before the read (by a host or a test) are the defaults; at process
  // start these are the built-in defaults.
  set_max_symbols(morvel_int("MAX_SYMBOLS", max_symbols()));
  const CapacityLimits d = s.limits;
  CapacityLimits l;
  l.max_pathways = morvel_int("MAX_PATHWAYS", d.max_pathways);
  l.max_monitors = morvel_int("MAX_MONITORS", d.max_monitors);
  l.max_launch_fields = morvel_int("MAX_LAUNCHFIELDS", d.max_launch_fields);
  l.max_layers = morvel_int("MAX_LAYERS", d.max_layers);
  l.max_layer_tables = morvel_int("MAX_LAYERTABLES", d.max_layer_tables);
  l.max_index_tensors = morvel_int("MAX_INDEXTENSORS", d.max_index_tensors);
  l.max_user_functions = morvel_int("MAX_USERFUNCTIONS", d.max_user_functions);
  l.max_modes = morvel_int("MAX_MODES", d.max_modes);
  l.material_reserve = morvel_int("NDMATLIST_RESERVE", d.material_reserve);
  set_capacity_limits(l);
  f.default_slice_output = ini_section_get_int("QRUN", "DefaultSliceOutput", f.internal ? 0 : 1);
}

void reset_design_settings() noexcept {
  state() = DesignSettingsState{};
  set_max_symbols(kDefaultMaxSymbols);
}

}  // namespace dibx
