#include "runtime/files.h"

namespace dibx {

std::FILE* data_fopen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  return std::fopen(name, mode);
}

}  // namespace dibx
