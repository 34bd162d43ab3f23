/*
 * Binds each settings call to one fixed section name, so callers pass only a key, and hands back
 * the result or write status of the section helpers unchanged. The console queries stand in for
 * prompts: they return the fallback at once.
 */
#include "fdtd/sim_settings.h"

#include "runtime/settings.h"
#include "runtime/text.h"

namespace dibx {

int sim_ini_get_int(const char* key, int fallback) {
  return ini_section_get_int(kSimSection, key, fallback);
}
double sim_ini_get_double(const char* key, double fallback) {
  return ini_section_get_double(kSimSection, key, fallback);
}
int sim_ini_set_double(const char* key, double value) {
  return ini_section_set_double(kSimSection, key, value);
}

int fdtd_ini_get_int(const char* key, int fallback) {
  return ini_section_get_int(kFdtdSection, key, fallback);
}
double fdtd_ini_get_double(const char* key, double fallback) {
  return ini_section_get_double(kFdtdSection, key, fallback);
}
int fdtd_ini_set_double(const char* key, double value) {
  return ini_section_set_double(kFdtdSection, key, value);
}

int cad_ini_get_int(const char* key, int fallback) {
  return ini_section_get_int(kCadSection, key, fallback);
}

// The prompt parameter is unnamed because nothing is printed; a numeric fallback comes back
// without any range check.
int ask_int(const char*, int fallback) noexcept { return fallback; }
double ask_double(const char*, double fallback) noexcept { return fallback; }
char* ask_text(const char*, const char* fallback, char* out, std::size_t out_size) noexcept {
  // The bounded copy is what keeps a long fallback within out_size.
  copy_bounded(out, out_size, fallback);
  return out;
}

}  // namespace dibx
