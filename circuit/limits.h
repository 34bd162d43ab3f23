// Capacity limits of design records and the design settings of the process.
//
// The limits are process-wide and must not change while circuits exist: the tables of a
// circuit are sized from them when it is created and walked by them when it is freed. The
// symbol table capacity is max_symbols() (symbols/symtab.h).
//
// The settings are read once, by the first circuit_create(): the in-house flag from the
// environment variable VORTA_INTERNAL, DebugCircuit, SafeCircuit and the limits from section
// "MORVEL" of the settings file, DefaultSliceOutput from section "QRUN". Changing the file
// afterwards has no effect within the process.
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
  int max_modes = 101;          // kept for the solvers; the design model does not use it
  int material_reserve = 0;     // NDMATLIST_RESERVE: materials reserved in a new list
  // What sampling the user functions of one design may cost (design/layout.h).
  int max_userfunction_samples = 1 << 22;  // MAX_USERFUNCTION_SAMPLES: samples evaluated
  int max_userfunction_mb = 256;           // MAX_USERFUNCTION_MB: megabytes held
  int max_flat_components = 200000;  // MAX_FLAT_COMPONENTS: of a design with its references merged
  // What the electrode and heater solver may take (fdtd/electrodes.h).
  int max_electrode_seconds = 3600;        // MAX_ELECTRODE_SECONDS: wall time of one run
  int max_electrode_nodes = 4000000;       // MAX_ELECTRODE_NODES: grid nodes
  int max_electrode_iterations = 1000000;  // MAX_ELECTRODE_ITERATIONS: a design's own cap at most
  // What a band or FDTD solver run may take (session/band_run.h).
  int max_solver_seconds = 86400;  // MAX_SOLVER_SECONDS: wall time of one run
};

struct DesignFlags {
  int internal = 0;              // VORTA_INTERNAL
  int debug_circuit = 0;         // DebugCircuit: copy and free write progress lines to the log
  int safe_circuit = 0;          // SafeCircuit: copy and free leave the electrode layer table,
                                 // the material list and the text blocks alone
  int default_slice_output = 1;  // DefaultSliceOutput, kept for the solvers
};

const CapacityLimits& capacity_limits() noexcept;
// Replaces the limits; values below 1 are raised to 1 (the material reserve to 0). For tests
// and configuration; set before the first read, they are the defaults of that read.
void set_capacity_limits(const CapacityLimits& limits) noexcept;

const DesignFlags& design_flags() noexcept;
// Replaces the flags. Before the settings are read, DebugCircuit, SafeCircuit and the
// in-house flag set here are the defaults of that read.
void set_design_flags(const DesignFlags& flags) noexcept;

// Reads the settings on the first call and does nothing afterwards. Integers in the current
// settings file (runtime/settings.h) are read as decimal integers; a missing key keeps its
// default, which is the value in force before the read (the built-in default unless a host
// or test set another). A limit whose value is not a whole number within its range keeps
// the default and logs one line naming key, value and range. Ranges: MAX_SYMBOLS from the
// number of predefined constants (250) to 100000; MAX_PATHWAYS and MAX_MONITORS 1..10000;
// MAX_LAUNCHFIELDS 1..1000; MAX_LAYERS 2..4096; MAX_LAYERTABLES and MAX_INDEXTENSORS 1..256;
// MAX_USERFUNCTIONS 1..1000; MAX_MODES 1..10000; NDMATLIST_RESERVE 0..10000;
// MAX_USERFUNCTION_SAMPLES 1..2^30; MAX_USERFUNCTION_MB 1..65536; MAX_FLAT_COMPONENTS
// 1..10000000; MAX_ELECTRODE_SECONDS 1..604800; MAX_ELECTRODE_NODES 4..20000000;
// MAX_ELECTRODE_ITERATIONS 1..1000000000.
void read_design_settings_once();

// Restores the defaults and forgets that the settings were read; for tests.
void reset_design_settings() noexcept;

}  // namespace dibx
