// Typed readers and writers of the simulators' sections of the current settings file
// (runtime/settings.h), and the console queries of the simulation set-up.
//
// Section "QRUN" holds the propagation simulator's settings, "KELTRA" the FDTD simulator's and
// "MORVEL" the layout editor's. A missing file, section or key gives the default unchanged;
// stored values are converted as decimal integers or decimal numbers (conversion stops at the
// first character that does not belong). Numbers are written with ten significant digits,
// independent of the process locale.
#pragma once

#include <cstddef>

namespace dibx {

inline constexpr const char* kSimSection = "QRUN";
inline constexpr const char* kFdtdSection = "KELTRA";
inline constexpr const char* kCadSection = "MORVEL";

int sim_ini_get_int(const char* key, int fallback);
double sim_ini_get_double(const char* key, double fallback);
// 1 on success, 0 when the file could not be written (it is then unchanged).
int sim_ini_set_double(const char* key, double value);

int fdtd_ini_get_int(const char* key, int fallback);
double fdtd_ini_get_double(const char* key, double fallback);
int fdtd_ini_set_double(const char* key, double value);

int cad_ini_get_int(const char* key, int fallback);

// Console queries: they never read input and always answer with the default. ask_text copies
// `fallback` into `out` (`out_size` bytes, cut and terminated; null fallback copies "") and
// returns out.
int ask_int(const char* prompt, int fallback) noexcept;
double ask_double(const char* prompt, double fallback) noexcept;
char* ask_text(const char* prompt, const char* fallback, char* out, std::size_t out_size) noexcept;

}  // namespace dibx
