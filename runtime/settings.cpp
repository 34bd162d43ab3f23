/*
 * Keeps one process-wide pair of settings path and default section, and reads or writes typed
 * values through it. set_ini_file replaces the pair. The accessors without a section argument pass
 * the current section on to their ini_section_ counterparts, which hold the conversions. Because
 * they share the pair, a call made after set_ini_file works on the newly chosen file.
 */
#include "runtime/settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/environment.h"
#include "runtime/ini_file.h"
#include "runtime/numbers.h"
#include "runtime/paths.h"

namespace dibx {
namespace {

constexpr const char* kDefaultFile = "VORTA.INI";
constexpr const char* kDefaultSection = "VORTA";

struct SettingsState {
  std::string path = kDefaultFile;
  std::string section = kDefaultSection;
};

SettingsState& state() {
  static SettingsState s;
  return s;
}

}  // namespace

void set_ini_file(const char* name, const char* section) {
  SettingsState& s = state();
  const std::string file = name ? name : "";
  s.section = section ? section : "";
  if (has_separator(file)) {
    s.path = file;
    return;
  }
  std::string dir;
  if (const char* ini_path = env_text("VORTA_INIPATH")) {
    dir = ini_path;
  } else {
    const char* drive = env_text("HOMEDRIVE");
    const char* home = env_text("HOMEPATH");
    if (drive && home) {
      dir = std::string(drive) + home;
      // HOMEDRIVE "C:" with HOMEPATH "\" gives exactly "C:\"; the directory is dropped then, and
      // the path is the bare file name.
      if (dir == "C:\\") dir.clear();
    }
  }
  add_trailing_separator(dir);
  s.path = dir + file;
}

// Both return references into the shared state, so a caller that needs the old text after
// set_ini_file must copy it first.
const std::string& settings_path() noexcept { return state().path; }
const std::string& settings_section() noexcept { return state().section; }

void reset_settings() noexcept { state() = SettingsState(); }

int ini_section_get_int(const char* section, const char* key, int fallback) {
  // Wide enough for every int: a stored value is not cut before it is converted.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d", fallback);
  // The formatted default is already in the buffer, so a missing key leaves it there to be parsed
  // back, and both cases share one conversion.
  ini_get_string(state().path.c_str(), section, key, buffer, sizeof buffer);
  return parse_leading_int(buffer);
}

int ini_get_int(const char* key, int fallback) {
  return ini_section_get_int(state().section.c_str(), key, fallback);
}

double ini_get_double(const char* key, double fallback) {
  return ini_section_get_double(state().section.c_str(), key, fallback);
}

int ini_set_double(const char* key, double value) {
  return ini_section_set_double(state().section.c_str(), key, value);
}

double ini_section_get_double(const char* section, const char* key, double fallback) {
  // The buffer starts as a text no settings line holds, so a missing key is told apart from
  // any stored value and the default comes back with all its digits.
  constexpr char kMissing[] = "\x7f";
  char buffer[32];
  std::memcpy(buffer, kMissing, sizeof kMissing);
  ini_get_string(state().path.c_str(), section, key, buffer, sizeof buffer);
  if (std::strcmp(buffer, kMissing) == 0) return fallback;
  return parse_leading_double(buffer);
}

int ini_section_set_double(const char* section, const char* key, double value) {
  char buffer[32];
  format_number(buffer, sizeof buffer, value);
  return ini_set_string(state().path.c_str(), section, key, buffer);
}

int plot_ini_get_int(const char* key, int fallback) {
  // The copy holds path and section together, because set_ini_file overwrites both and the
  // caller's choice has to come back whole.
  SettingsState saved = state();
  set_ini_file("VIZOR.INI", "VIZOR");
  const int value = ini_get_int(key, fallback);
  state() = std::move(saved);
  return value;
}

}  // namespace dibx
