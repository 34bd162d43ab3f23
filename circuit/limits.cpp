#include "circuit/limits.h"

#include <algorithm>
#include <string_view>

#include "runtime/environment.h"
#include "runtime/error.h"
#include "runtime/ini_file.h"
#include "runtime/numbers.h"
#include "runtime/settings.h"
#include "symbols/predefined.h"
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

constexpr char kSection[] = "MORVEL";

int morvel_int(const char* key, int fallback) {
  return ini_section_get_int(kSection, key, fallback);
}

// A limit read from the settings and the range it is taken from. The floors let a design hold
// what it needs to work at all (the predefined constants, one layer); the ceilings keep the
// tables of one circuit in the tens of megabytes.
struct LimitKey {
  const char* key;
  int CapacityLimits::*member;  // null for MAX_SYMBOLS
  int floor;
  int ceiling;
};
constexpr LimitKey kLimitKeys[] = {
    {"MAX_SYMBOLS", nullptr, kPredefinedCount, 100000},
    {"MAX_PATHWAYS", &CapacityLimits::max_pathways, 1, 10000},
    {"MAX_MONITORS", &CapacityLimits::max_monitors, 1, 10000},
    {"MAX_LAUNCHFIELDS", &CapacityLimits::max_launch_fields, 1, 1000},
    {"MAX_LAYERS", &CapacityLimits::max_layers, 2, 4096},
    {"MAX_LAYERTABLES", &CapacityLimits::max_layer_tables, 1, 256},
    {"MAX_INDEXTENSORS", &CapacityLimits::max_index_tensors, 1, 256},
    {"MAX_USERFUNCTIONS", &CapacityLimits::max_user_functions, 1, 1000},
    {"MAX_MODES", &CapacityLimits::max_modes, 1, 10000},
    {"NDMATLIST_RESERVE", &CapacityLimits::material_reserve, 0, 10000},
    {"MAX_USERFUNCTION_SAMPLES", &CapacityLimits::max_userfunction_samples, 1, 1 << 30},
    {"MAX_USERFUNCTION_MB", &CapacityLimits::max_userfunction_mb, 1, 65536},
    {"MAX_FLAT_COMPONENTS", &CapacityLimits::max_flat_components, 1, 10000000},
    {"MAX_ELECTRODE_SECONDS", &CapacityLimits::max_electrode_seconds, 1, 604800},
    {"MAX_ELECTRODE_NODES", &CapacityLimits::max_electrode_nodes, 4, 20000000},
    {"MAX_ELECTRODE_ITERATIONS", &CapacityLimits::max_electrode_iterations, 1, 1000000000},
    {"MAX_SOLVER_SECONDS", &CapacityLimits::max_solver_seconds, 1, 31536000},
};

// The limit `k` from the settings: `fallback` when the key is missing; also, after logging one
// line, when the value is not a whole decimal number in the key's range.
int read_limit(const LimitKey& k, int fallback) {
  // A settings value is one line: a newline left in the buffer means the key is missing.
  char text[32] = "\n";
  ini_get_string(settings_path().c_str(), kSection, k.key, text, sizeof text);
  if (text[0] == '\n') return fallback;
  std::string_view value(text);
  value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
  value.remove_suffix(value.size() - (value.find_last_not_of(" \t") + 1));
  const std::string_view digits = value.substr(!value.empty() && value[0] == '-');
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    const int n = parse_leading_int(value);  // saturates beyond the int range
    if (n >= k.floor && n <= k.ceiling) return n;
  }
  log_printf("Settings: %s=%s in section %s is not a whole number from %d to %d; keeping %d.\n",
             k.key, text, kSection, k.floor, k.ceiling, fallback);
  return fallback;
}

}  // namespace

const CapacityLimits& capacity_limits() noexcept { return state().limits; }

void set_capacity_limits(const CapacityLimits& limits) noexcept {
  CapacityLimits& l = state().limits;
  l = limits;
  for (int* v : {&l.max_pathways, &l.max_monitors, &l.max_launch_fields, &l.max_layers,
                 &l.max_layer_tables, &l.max_index_tensors, &l.max_user_functions, &l.max_modes,
                 &l.max_userfunction_samples, &l.max_userfunction_mb, &l.max_flat_components,
                 &l.max_electrode_seconds, &l.max_electrode_iterations, &l.max_solver_seconds}) {
    *v = std::max(*v, 1);
  }
  l.material_reserve = std::max(l.material_reserve, 0);
  l.max_electrode_nodes = std::max(l.max_electrode_nodes, 4);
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
  CapacityLimits l = s.limits;
  for (const LimitKey& k : kLimitKeys) {
    if (k.member) {
      l.*k.member = read_limit(k, l.*k.member);
    } else {
      set_max_symbols(read_limit(k, max_symbols()));
    }
  }
  set_capacity_limits(l);
  f.default_slice_output = ini_section_get_int("QRUN", "DefaultSliceOutput", f.internal ? 0 : 1);
}

void reset_design_settings() noexcept {
  state() = DesignSettingsState{};
  set_max_symbols(kDefaultMaxSymbols);
}

}  // namespace dibx
