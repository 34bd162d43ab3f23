// Building designs with components in memory (designs from NAME=VALUE pairs have none).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "circuit/component.h"
#include "circuit/param.h"
#include "runtime/text.h"

namespace dibx::test {

// Appends a component of `type` with the defaults a design file gives it.
inline Component& add_component(Circuit& design, int type) {
  const int number = circuit_add_component(design, type);
  EXPECT_GT(number, 0);
  Component& c = *circuit_component(&design, number);
  component_type_defaults(c, number);
  return c;
}

// Appends a time monitor recording `time_mask` (monitoroutputmask) with `tags`.
inline Component& add_time_monitor(Circuit& design, std::int32_t time_mask, const char* tags = "") {
  Component& c = add_component(design, kTimeMonitor);
  c.time_monitor.monitoroutputmask = time_mask;
  copy_field(c.tags, tags);
  return c;
}

}  // namespace dibx::test
