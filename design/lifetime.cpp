/*
 * Builds a circuit with all its tables and takes it apart again, and does the same for the local
 * symbol tables and polygon points that components hold. The allocations made here use nothrow
 * new, so a failure shows as null and is tested before an object is handed out; what was already
 * built is then released. Freeing is recursive: a circuit releases its components, and a component
 * that refers to a loaded design frees that circuit in turn. A loaded circuit must therefore have
 * a single owner, and references must not form a cycle.
 */
#include "design/lifetime.h"

#include <new>

#include "design/component.h"
#include "design/limits.h"
#include "design/record_defaults.h"
#include "design/text_blocks.h"
#include "materials/material_list.h"
#include "runtime/error.h"

namespace dibx {
namespace {

constexpr int kComponentBlock = 32;

template <class T>
T* alloc_records(int count) noexcept {
  // The trailing parentheses value-initialize the array, so pointer elements start as null and
  // plain records start zeroed.
  return new (std::nothrow) T[static_cast<std::size_t>(count)]();
}

template <class T, class Init>
void init_records(T* records, int count, Init init) {
  for (int i = 0; i < count; ++i) init(records[i]);
}

void free_components(Circuit& circuit) noexcept {
  ComponentTable* table = circuit.components;
  if (!table) return;
  // What the components own must go first, while the blocks that hold them still exist. Component
  // numbers start at 1, so slot 0 is skipped here, though its block is freed below: a capacity of
  // 63 frees the blocks at slots 0 and 32.
  for (int i = 1; i <= circuit.component_count && i <= table->capacity; ++i) {
    if (table->slots[i]) component_release(*table->slots[i]);
  }
  // Components were allocated in blocks of 32 starting at slots 0, 32, 64, ...
  for (int i = 0; i <= table->capacity; i += kComponentBlock) delete[] table->slots[i];
  delete[] table->slots;
  delete table;
  circuit.components = nullptr;
  circuit.component_count = 0;
}

void free_layer_tables(LayerTable* tables, int count) noexcept {
  if (!tables) return;
  for (int i = 0; i < count; ++i) delete[] tables[i].layers;
  delete[] tables;
}

void free_scan(ScanInfo& scan) noexcept {
  for (char** text :
       {&scan.variable, &scan.scanprefix, &scan.metaprefix, &scan.precmd, &scan.postcmd}) {
    delete[] * text;
    *text = nullptr;
  }
}

}  // namespace

Circuit* circuit_create() {
  const CapacityLimits& limits = capacity_limits();
  // From here on, leaving the function early hands the partly filled circuit to circuit_free;
  // release() gives up that ownership once the circuit is complete.
  CircuitPtr circuit(new (std::nothrow) Circuit{});
  if (circuit) {
    Circuit& c = *circuit;
    c.symbols = symtab_alloc_entries();
    // The capacity is the last valid index, not a size, so -1 stands for no slots and keeps
    // free_components out of both its loops.
    c.components = new (std::nothrow) ComponentTable{nullptr, -1};
    // In the tables with one extra record the last index equals the limit, 200 for the default 200
    // pathways. The tables without it start at 0, so user function n sits at index n - 1.
    c.pathways = alloc_records<Pathway>(limits.max_pathways + 1);
    c.monitors = alloc_records<Monitor>(limits.max_monitors + 1);
    c.launch_fields = alloc_records<LaunchField>(limits.max_launch_fields + 1);
    c.layer_tables = alloc_records<LayerTable>(limits.max_layer_tables);
    c.layer_tapers = alloc_records<LayerTable>(limits.max_layer_tables);
    c.index_tensors = alloc_records<IndexTensor>(limits.max_index_tensors + 1);
    c.user_tapers = alloc_records<UserFunction>(limits.max_user_functions);
    c.user_profiles = alloc_records<UserFunction>(limits.max_user_functions);
    c.user_taper_data = alloc_records<UserData*>(limits.max_user_functions);
    c.user_profile_data = alloc_records<UserData*>(limits.max_user_functions);
    // One test after all the allocations is enough, because none of them uses the result of an
    // earlier one.
    const bool complete = c.symbols && c.components && c.pathways && c.monitors &&
                          c.launch_fields && c.layer_tables && c.layer_tapers && c.index_tensors &&
                          c.user_tapers && c.user_profiles && c.user_taper_data &&
                          c.user_profile_data;
    if (complete) {
      // Defaults are written only once every table is known to exist. Record 0 is passed over and
      // keeps its initial zeros.
      init_records(c.monitors + 1, limits.max_monitors, monitor_init);
      init_records(c.launch_fields + 1, limits.max_launch_fields, launch_field_init);
      init_records(c.user_tapers, limits.max_user_functions,
                   [](UserFunction& f) { user_function_init(f, UserFunctionKind::kTaper); });
      init_records(c.user_profiles, limits.max_user_functions,
                   [](UserFunction& f) { user_function_init(f, UserFunctionKind::kProfile); });
      return circuit.release();
    }
  }
  raise_error("out of memory.");
  return nullptr;
}

void circuit_free(Circuit* circuit) noexcept {
  if (!circuit) return;
  symtab_free_entries(circuit->symbols);
  free_components(*circuit);
  delete[] circuit->pathways;
  delete[] circuit->monitors;
  delete[] circuit->launch_fields;
  // The count decides how many layer arrays are freed, so a table given layers without raising the
  // count would leak them.
  free_layer_tables(circuit->layer_tables, circuit->layer_table_count);
  free_layer_tables(circuit->layer_tapers, circuit->layer_taper_count);
  delete[] circuit->index_tensors;
  delete circuit->electrode_layers;
  delete[] circuit->user_tapers;
  delete[] circuit->user_profiles;
  delete[] circuit->user_taper_data;
  delete[] circuit->user_profile_data;
  for (ScanInfo& scan : circuit->scan_info) free_scan(scan);
  delete circuit->text_blocks;
  material_list_delete(circuit->materials);
  delete circuit;
}

LocalSymbolTable* local_symbols_create() {
  auto* table = new (std::nothrow) LocalSymbolTable{max_symbols(), 0, nullptr};
  if (table) table->entries = symtab_alloc_entries();
  if (table && table->entries) return table;
  // Deleting a null table does nothing, and a table that got no entries has nothing else to free.
  delete table;
  raise_error("out of memory.");
  return nullptr;
}

void local_symbols_free(LocalSymbolTable* table) noexcept {
  if (!table) return;
  symtab_free_entries(table->entries);
  delete table;
}

PointXZ* alloc_points(int count) noexcept {
  // A count of 0 gives null instead of an empty array, and a negative count never reaches the
  // conversion to an unsigned size.
  return count < 1 ? nullptr : alloc_records<PointXZ>(count);
}

void free_points(PointXZ* points) noexcept { delete[] points; }

// Empties the component without freeing its own storage, which for a table component belongs to a
// block. Since the pointers are reset, a later call from free_components finds nothing left to
// free twice.
void component_release(Component& component) noexcept {
  if (PolygonPart* polygon = component_polygon(component)) {
    free_points(polygon->points);
    free_points(polygon->outline_points);
    polygon->points = nullptr;
    polygon->outline_points = nullptr;
    polygon->count = 0;
  } else if (component.type == kSimulationRegion) {
    local_symbols_free(component.region.local_symbols);
    component.region.local_symbols = nullptr;
  } else if (component.type == kCircuitReference) {
    local_symbols_free(component.reference.local_symbols);
    circuit_free(component.reference.loaded);
    component.reference.local_symbols = nullptr;
    component.reference.loaded = nullptr;
  }
}

}  // namespace dibx
