// The general constants; the enumerations follow with the full table.
#include "symbols/predefined.h"

#include <cstring>

namespace dibx {
namespace {
struct Constant {
  const char* name;
  double value;
};
constexpr Constant kConstants[] = {
    {"autoheight", -1e30},
    {"default", -1e30},
    {"inf", 1e30},
    {"transparent", -1e30},
    {"c", 2.99792458e14},
    {"e", 2.718281828459045},
    {"pi", 3.141592653589793},
    {"true", 1},
    {"yes", 1},
    {"false", 0},
    {"no", 0},
};
}  // namespace

int predef_lookup(const char* name, double* out_value) {
  if (name) {
    for (const Constant& c : kConstants) {
      if (std::strcmp(c.name, name) == 0) {
        if (out_value) *out_value = c.value;
        return 1;
      }
    }
  }
  if (out_value) *out_value = 0.0;
  return 0;
}

int is_predefined(const char* name) { return predef_lookup(name, nullptr); }

}  // namespace dibx
