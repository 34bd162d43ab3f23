// The suite's settings file: which file and default section are current, and typed
// accessors over it. Files are read and written with ini_get_string/ini_set_string.
#pragma once

#include <string>

namespace dibx {

// Selects the settings file and default section. A name containing "/" or "\" is used as it
// is. Otherwise the directory is VORTA_INIPATH when set, else HOMEDRIVE followed by HOMEPATH
// when both are set and together are not exactly "C:\", else none; a directory gets a
// trailing "/" when it has no separator at its end, and `name` is appended. A path left bare
// resolves where ini_resolve_path puts bare names. Null texts count as empty.
void set_ini_file(const char* name, const char* section);

// The current settings path (initially "VORTA.INI") and default section (initially "VORTA").
const std::string& settings_path() noexcept;
const std::string& settings_section() noexcept;

// Back to "VORTA.INI" and "VORTA"; for tests.
void reset_settings() noexcept;

// Integer `key` of `section` in the current settings file: the default formatted with "%d"
// is read over by the stored value, then converted as a decimal integer (reading stops at the
// first non-digit; a value without digits reads 0). Missing keys give the default.
int ini_section_get_int(const char* section, const char* key, int fallback);

// ini_section_get_int on the default section.
int ini_get_int(const char* key, int fallback);

// Floating `key` of the default section: the default formatted with "%.10lg" is read over by
// the stored value, then converted as a decimal number (reading stops at the first invalid
// character; "inf", "nan" and hexadecimal forms are not read).
double ini_get_double(const char* key, double fallback);

// Writes `value` formatted with "%.10lg" under `key` in the default section. 1 on success.
int ini_set_double(const char* key, double value);

// Floating `key` of `section` in the current settings file, converted as ini_get_double
// converts. A missing file, section or key gives `fallback` itself, with all its digits.
double ini_section_get_double(const char* section, const char* key, double fallback);

// Writes `value` under `key` of `section` in the current settings file, formatted as "%.10lg"
// formats it in the C locale whatever locale the process has set. 1 on success.
int ini_section_set_double(const char* section, const char* key, double value);

// ini_get_int on the plot program's settings: file "VIZOR.INI", section "VIZOR". The current
// settings path and section are restored afterwards.
int plot_ini_get_int(const char* key, int fallback);

}  // namespace dibx
