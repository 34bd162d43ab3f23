/*
 * Looks up integer settings by enum value and one wavelength, asking the design's symbols on first
 * use and answering from a process-wide cache afterwards. A later change to a symbol is therefore
 * not seen until the cache is reset.
 */
#include "materials/nd_settings.h"

#include "symbols/design_handle.h"

namespace dibx {
namespace {

struct SettingDef {
  const char* name;
  int fallback;
};

// Indexed by NdSetting.
constexpr SettingDef kSettings[] = {
    {"nddata_accum_method", 0}, {"nddata_accum2_method", 0}, {"nddata_accum_dsp_method", 0},
    {"nddata_accum_warn", 0},   {"nddata_accum_bias", 0},    {"nddata_binsearch", 1},
    {"fdtd_nddata_sr", 2},
};
constexpr int kSettingCount = sizeof kSettings / sizeof kSettings[0];
// Ties the table length to the last enumerator: seven rows, kHandOver equal to 6. It does not
// check row order, which must follow the enum by hand.
static_assert(static_cast<int>(NdSetting::kHandOver) == kSettingCount - 1);

struct SettingsState {
  bool read[kSettingCount] = {};
  int value[kSettingCount] = {};
  bool wavelength_read = false;
  double wavelength = 1.0;
};

SettingsState& state() noexcept {
  static SettingsState s;
  return s;
}

}  // namespace

int nd_setting(NdSetting which) {
  const int i = static_cast<int>(which);
  SettingsState& s = state();
  // A separate flag is needed because 0 is a legitimate setting value.
  if (!s.read[i]) {
    s.value[i] = sym_get_int(kSettings[i].name, kSettings[i].fallback);
    s.read[i] = true;
  }
  return s.value[i];
}

double nd_free_space_wavelength() {
  SettingsState& s = state();
  if (!s.wavelength_read) {
    s.wavelength = sym_get_double("free_space_wavelength", 1.0);
    s.wavelength_read = true;
  }
  return s.wavelength;
}

void reset_nd_settings() noexcept { state() = SettingsState{}; }

}  // namespace dibx
