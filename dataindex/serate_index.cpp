#include "dataindex/serate_index.h"

#include "host/data_index.h"
#include "symbols/design_handle.h"

namespace dibx {

void build_serate_index(Circuit* design, const char* prefix) {
  DataIndex index;
  index.set_prefix(prefix);
  set_current_design(design);
}

void serate_descriptor(int, const char*, const char*, char*, int) {}

}  // namespace dibx
