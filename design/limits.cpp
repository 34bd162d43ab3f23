/*
 * Keeps one process-wide set of limits in a function-local static, so the defaults exist before
 * the first caller reads them.
 */
#include "design/limits.h"

#include <algorithm>

namespace dibx {
namespace {

CapacityLimits& limits_state() noexcept {
  static CapacityLimits limits;
  return limits;
}

}  // namespace

const CapacityLimits& capacity_limits() noexcept { return limits_state(); }

void set_capacity_limits(const CapacityLimits& limits) noexcept {
  CapacityLimits& l = limits_state();
  l = limits;
  // Clamps the stored copy in place, leaving the caller's struct untouched: 0 or -5 becomes 1.
  for (int* v : {&l.max_pathways, &l.max_monitors, &l.max_launch_fields, &l.max_layers,
                 &l.max_layer_tables, &l.max_index_tensors, &l.max_user_functions}) {
    *v = std::max(*v, 1);
  }
}

}  // namespace dibx
