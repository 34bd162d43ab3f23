#include "runtime/settings.h"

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
      if (dir == "C:\\") dir.clear();
    }
  }
  add_trailing_separator(dir);
  s.path = dir + file;
}

const std::string& settings_path() noexcept { return state().path; }
const std::string& settings_section() noexcept { return state().section; }

void reset_settings() noexcept { state() = SettingsState(); }

int ini_section_get_int(const char* section, const char* key, int fallback) {
  // Wide enough for every int: a stored value is not cut before it is converted.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d", fallback);
  ini_get_string(state().path.c_str(), section, key, buffer, sizeof buffer);
  return parse_leading_int(buffer);
}

int ini_get_int(const char* key, int fallback) {
  return ini_section_get_int(state().section.c_str(), key, fallback);
}

double ini_get_double(const char* key, double fallback) {
  char formatted[32];
  format_number(formatted, sizeof formatted, fallback);
  char buffer[32];
  std::memcpy(buffer, formatted, sizeof buffer);
  ini_get_string(state().path.c_str(), state().section.c_str(), key, buffer, sizeof buffer);
  // A default of infinity or NaN formats as a word that decimal conversion does not read.
  if (!std::isfinite(fallback) && std::strcmp(buffer, formatted) == 0) return fallback;
  return parse_leading_double(buffer);
}

int ini_set_double(const char* key, double value) {
  char buffer[32];
  format_number(buffer, sizeof buffer, value);
  return ini_set_string(state().path.c_str(), state().section.c_str(), key, buffer);
}

int plot_ini_get_int(const char* key, int fallback) {
  SettingsState saved = state();
  set_ini_file("VIZOR.INI", "VIZOR");
  const int value = ini_get_int(key, fallback);
  state() = std::move(saved);
  return value;
}

}  // namespace dibx
