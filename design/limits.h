// Capacity limits of design records: how many rows the circuit's fixed tables hold.
//
// The limits are process-wide and must not change while circuits exist: the tables of a
// circuit are sized from them when it is created and walked by them when it is freed. The
// symbol table capacity is max_symbols() (symbols/symtab.h).
#pragma once

namespace dibx {

struct CapacityLimits {
  int max_pathways = 200;
  int max_monitors = 200;
  int max_launch_fields = 32;
  int max_layers = 256;       // layer arrays have max_layers + 1 slots
  int max_layer_tables = 16;  // layer tables, and separately layer tapers
  int max_index_tensors = 16;
  int max_user_functions = 16;  // user tapers, and separately user profiles
};

const CapacityLimits& capacity_limits() noexcept;
// Replaces the limits; values below 1 are raised to 1. For tests and configuration.
void set_capacity_limits(const CapacityLimits& limits) noexcept;

}  // namespace dibx
