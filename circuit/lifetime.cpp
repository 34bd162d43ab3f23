/*
 * Manages the memory of whole designs and of the components inside them. circuit_create builds the
 * fixed-size tables under a holder whose deleter is circuit_free, so a half-built design and a
 * finished one go through the same release path. circuit_copy first empties dst with
 * circuit_clear, then duplicates owned objects one by one and plain rows as raw memory. Components
 * can hold a loaded reference design, so component_release and circuit_free call each other down
 * the nesting. Two process-wide registries support this: the release hooks run at the start of
 * circuit_clear, and a map counts the additional holders of shared designs.
 */
#include "circuit/lifetime.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "circuit/block_pool.h"
#include "circuit/component.h"
#include "circuit/layer_tables.h"
#include "circuit/limits.h"
#include "circuit/polygon_info.h"
#include "circuit/record_defaults.h"
#include "circuit/text_blocks.h"
#include "materials/material_list.h"
#include "runtime/error.h"
#include "runtime/strings.h"
#include "symbols/userdata.h"

namespace dibx {
namespace {

// `count` value-initialised records; null for a count below 1 or when memory runs out.
template <class T>
T* alloc_records(int count, int extra = 0) noexcept {
  if (count < 1) return nullptr;
  return new (std::nothrow) T[static_cast<std::size_t>(count) + static_cast<std::size_t>(extra)]();
}

// A design's table of `count` + `extra` zeroed records (see design_array_alloc); null for a
// count below 1 or when memory runs out. Released with design_array_free.
template <class T>
T* alloc_table(int count, int extra = 0) noexcept {
  // The rows start as zeroed bytes with no constructor run, and copy_rows later duplicates them
  // with memcpy, so a row type must be trivially copyable.
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 64);
  // The test looks at count alone: count 5 with extra 1 gives 6 records, but count 0 with extra 1
  // gives null.
  if (count < 1) return nullptr;
  const std::size_t n = static_cast<std::size_t>(count) + static_cast<std::size_t>(extra);
  return static_cast<T*>(design_array_alloc(n * sizeof(T)));
}

// The init function must not store an owned pointer in the record: plain assignment would hand the
// same pointer to every other row.
template <class T, class Init>
void init_records(T* records, int count, Init init) {
  // Every record starts the same: the first is initialised, the others are copies of it.
  if (count < 1) return;
  init(records[0]);
  for (int i = 1; i < count; ++i) records[i] = records[0];
}

// Releases one loaded user data object (allocated with new) and leaves the pointer null.
void release_user_data(UserData*& data) noexcept {
  if (data) {
    // The contents go first, while the object still exists, then the object itself.
    userdata_free(data);
    delete data;
  }
  data = nullptr;
}

// Only the objects are released; the pointer array stays allocated with null entries, so a second
// call on it does nothing.
void release_user_data(UserData** objects, int count) noexcept {
  if (!objects) return;
  for (int i = 0; i < count; ++i) release_user_data(objects[i]);
}

// The loaded mode data of every monitor slot.
void release_monitor_data(Circuit& circuit) noexcept {
  // The table may be missing when circuit_create gives up partway and its holder frees the
  // circuit.
  if (!circuit.monitors) return;
  // The bound is inclusive because the table has max_monitors + 1 rows. All of them are visited,
  // not just monitor_count, so data left in a row beyond the count is released too. The limit must
  // therefore still be the one the table was allocated with.
  for (int i = 0; i <= capacity_limits().max_monitors; ++i) {
    release_user_data(circuit.monitors[i].data, 4);
  }
}

void release_user_function_data(Circuit& circuit) noexcept {
  const int n = capacity_limits().max_user_functions;
  release_user_data(circuit.user_taper_data, n);
  release_user_data(circuit.user_profile_data, n);
}

void free_component_blocks(Circuit& circuit) noexcept {
  free_component_table(circuit.components);
  circuit.components = nullptr;
}

void free_layer_tables(LayerTable* tables, int count) noexcept {
  if (!tables) return;
  for (int i = 0; i < count; ++i) delete[] tables[i].layers;
  delete[] tables;
}

void free_scan(ScanInfo& scan) noexcept {
  for (char** text :
       {&scan.variable, &scan.scanprefix, &scan.metaprefix, &scan.precmd, &scan.postcmd}) {
    set_string(text, nullptr);
  }
}

void debug_line(const char* line) {
  // The line is passed as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  if (design_flags().debug_circuit) log_printf("%s", line);
}

// A count as a table of `capacity` rows can hold it.
int bounded(int count, int capacity) noexcept { return std::clamp(count, 0, capacity); }

template <class T>
void copy_rows(T* dst, const T* src, int count) noexcept {
  if (count > 0) std::memcpy(dst, src, sizeof(T) * static_cast<std::size_t>(count));
}

// Makes dst's tables (layer tables or layer tapers) match src's in number and content.
// False after reporting "out of memory.".
[[nodiscard]] bool copy_layer_tables(Circuit& dst, LayerTable* dst_tables, std::int32_t& dst_count,
                                     const LayerTable* src_tables, int src_count,
                                     int (*add)(Circuit&), void (*remove)(Circuit&, int)) {
  // Bounding the count first means that add cannot fail because of the table limit. dst_count
  // refers to the circuit's own counter, which add and remove change; that is what ends both
  // loops.
  src_count = bounded(src_count, capacity_limits().max_layer_tables);
  while (dst_count > src_count) remove(dst, dst_count - 1);
  while (dst_count < src_count) {
    if (add(dst) == 0) {
      report_out_of_memory();
      return false;
    }
  }
  const int max_layers = capacity_limits().max_layers;
  for (int t = 0; t < src_count; ++t) {
    const int layers = bounded(src_tables[t].layer_count, max_layers);
    dst_tables[t].layer_count = layers;
    // One row more than the layer count is copied, so 3 layers copy rows 0 to 3. With the count
    // bounded to max_layers this never exceeds the max_layers + 1 slots of a table.
    copy_rows(dst_tables[t].layers, src_tables[t].layers, layers + 1);
  }
  return true;
}

[[nodiscard]] bool copy_electrode_layers(Circuit& dst, const Circuit& src) {
  delete dst.electrode_layers;
  // The pointer is cleared before anything else can fail, so that dst is left with no table rather
  // than a freed one.
  dst.electrode_layers = nullptr;
  if (!src.electrode_layers) return true;
  dst.electrode_layers = new (std::nothrow) ElectrodeLayerTable(*src.electrode_layers);
  if (dst.electrode_layers) return true;
  report_out_of_memory();
  return false;
}

[[nodiscard]] bool copy_materials(Circuit& dst, const Circuit& src) {
  material_list_delete(dst.materials);
  dst.materials = nullptr;
  if (!src.materials) return true;
  dst.materials = material_list_copy(src.materials);  // reports when memory runs out
  return dst.materials != nullptr;
}

[[nodiscard]] bool copy_text_blocks(Circuit& dst, const Circuit& src) {
  delete dst.text_blocks;
  dst.text_blocks = nullptr;
  if (!src.text_blocks) return true;
  // Copying the list may itself allocate and throw, which a nothrow new would not catch, hence the
  // try block around the whole expression.
  try {
    dst.text_blocks = new TextBlockList(*src.text_blocks);
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return false;
  }
  return true;
}

LocalSymbolTable* copy_local_symbols(const LocalSymbolTable* src) {
  if (!src) return nullptr;
  LocalSymbolTable* table = local_symbols_create();
  if (!table) return nullptr;
  // The count must fit both tables: a source with 80 symbols copied into a table with capacity 50
  // keeps the first 50.
  table->count = bounded(src->count, std::min(table->capacity, src->capacity));
  copy_rows(table->entries, src->entries, table->count);
  return table;
}

// The registered release hooks, in the order added.
struct ReleaseHooks {
  CircuitReleaseHook hooks[8] = {};
  int count = 0;
};
ReleaseHooks& release_hooks() noexcept {
  // A function-local static is built on first use, so hooks can be added even while other static
  // objects are still being constructed.
  static ReleaseHooks h;
  return h;
}

void notify_release(const Circuit& circuit) noexcept {
  const ReleaseHooks& h = release_hooks();
  for (int i = 0; i < h.count; ++i) h.hooks[i](&circuit);
}

}  // namespace

bool add_circuit_release_hook(CircuitReleaseHook hook) noexcept {
  ReleaseHooks& h = release_hooks();
  if (!hook) return false;
  // Looking for a duplicate before testing for room means that adding a known hook again succeeds
  // even when all slots are taken.
  for (int i = 0; i < h.count; ++i) {
    if (h.hooks[i] == hook) return true;
  }
  if (h.count == static_cast<int>(std::size(h.hooks))) return false;
  h.hooks[h.count++] = hook;
  return true;
}

Circuit* circuit_create() {
  // The settings have to be read before the limits are used, since the limits fix the size of
  // every table below.
  read_design_settings_once();
  const CapacityLimits& limits = capacity_limits();
  CircuitPtr circuit(new (std::nothrow) Circuit{});
  if (!circuit) return nullptr;
  Circuit& c = *circuit;
  c.symbols = symtab_alloc_entries();
  c.components = new (std::nothrow) ComponentTable{nullptr, -1};
  c.pathways = alloc_table<Pathway>(limits.max_pathways, 1);
  c.monitors = alloc_table<Monitor>(limits.max_monitors, 1);
  c.launch_fields = alloc_table<LaunchField>(limits.max_launch_fields, 1);
  c.layer_tables = alloc_records<LayerTable>(limits.max_layer_tables);
  c.layer_tapers = alloc_records<LayerTable>(limits.max_layer_tables);
  c.index_tensors = alloc_table<IndexTensor>(limits.max_index_tensors, 1);
  c.user_tapers = alloc_table<UserFunction>(limits.max_user_functions);
  c.user_profiles = alloc_table<UserFunction>(limits.max_user_functions);
  c.user_taper_data = alloc_records<UserData*>(limits.max_user_functions);
  c.user_profile_data = alloc_records<UserData*>(limits.max_user_functions);
  const bool complete = c.symbols && c.components && c.pathways && c.monitors && c.launch_fields &&
                        c.layer_tables && c.layer_tapers && c.index_tensors && c.user_tapers &&
                        c.user_profiles && c.user_taper_data && c.user_profile_data;
  if (!complete) return nullptr;  // the holder frees what was obtained
  // Monitor and launch field rows are used from 1, so initialisation skips row 0, which stays
  // zeroed. The user function tables have no such extra row and start at 0.
  init_records(c.monitors + 1, limits.max_monitors, monitor_init);
  init_records(c.launch_fields + 1, limits.max_launch_fields, launch_field_init);
  init_records(c.user_tapers, limits.max_user_functions,
               [](UserFunction& f) { user_function_init(f, UserFunctionKind::kTaper); });
  init_records(c.user_profiles, limits.max_user_functions,
               [](UserFunction& f) { user_function_init(f, UserFunctionKind::kProfile); });
  return circuit.release();
}

void circuit_clear(Circuit& circuit) noexcept {
  notify_release(circuit);
  // Components are numbered from 1. They must be released before component_count is reset, because
  // the loop finds them through that count.
  for (int i = 1; i <= circuit.component_count; ++i) {
    if (Component* c = circuit_component(&circuit, i)) component_release(*c);
  }
  release_monitor_data(circuit);
  circuit.component_count = 0;
  circuit.pathway_count = 0;
  circuit.monitor_count = 0;
  circuit.launch_count = 0;
  circuit.symbol_count = 0;
  // Taking the last table each time avoids shifting the others down. The null test also matters
  // for termination: without an array the remove call would only report an error and leave the
  // count unchanged, so the loop would not end.
  while (circuit.layer_tables && circuit.layer_table_count > 0) {
    circuit_remove_layer_table(circuit, circuit.layer_table_count - 1);
  }
  while (circuit.layer_tapers && circuit.layer_taper_count > 0) {
    circuit_remove_layer_taper(circuit, circuit.layer_taper_count - 1);
  }
  circuit.index_tensor_count = 0;
}

Circuit& circuit_copy(Circuit& dst, const Circuit& src) {
  if (&dst == &src) return dst;
  const CapacityLimits& limits = capacity_limits();
  // Besides releasing the old contents, this tells the hooks that dst is changing and leaves its
  // monitor data pointers null, so the row copies below overwrite nothing that is still owned.
  circuit_clear(dst);
  for (int i = 1; i <= src.component_count; ++i) {
    const Component* from = circuit_component(&src, i);
    if (!from) break;
    const int n = circuit_add_component(dst, 0);
    if (n == 0) {
      raise_error("Maximum component count exceeded.");
      return dst;
    }
    component_copy(*circuit_component(&dst, n), *from);
  }

  dst.pathway_count = bounded(src.pathway_count, limits.max_pathways);
  dst.monitor_count = bounded(src.monitor_count, limits.max_monitors);
  dst.launch_count = bounded(src.launch_count, limits.max_launch_fields);
  dst.symbol_count = bounded(src.symbol_count, max_symbols());
  // Pathways, monitors and launch fields copy row 0 as well, so a count of 3 means 4 rows. Symbols
  // start at row 0 and copy exactly symbol_count rows.
  copy_rows(dst.pathways, src.pathways, dst.pathway_count + 1);
  copy_rows(dst.monitors, src.monitors, dst.monitor_count + 1);
  // Loaded mode data belongs to the source; the copy loads its own when it needs it.
  for (int i = 0; i <= dst.monitor_count; ++i) {
    for (UserData*& data : dst.monitors[i].data) data = nullptr;
  }
  copy_rows(dst.launch_fields, src.launch_fields, dst.launch_count + 1);
  copy_rows(dst.symbols, src.symbols, dst.symbol_count);

  if (!copy_layer_tables(dst, dst.layer_tables, dst.layer_table_count, src.layer_tables,
                         src.layer_table_count, circuit_add_layer_table,
                         circuit_remove_layer_table) ||
      !copy_layer_tables(dst, dst.layer_tapers, dst.layer_taper_count, src.layer_tapers,
                         src.layer_taper_count, circuit_add_layer_taper,
                         circuit_remove_layer_taper)) {
    return dst;
  }
  // This count covers row 0 too, so its upper bound is the full number of allocated rows,
  // max_index_tensors + 1, and the copy adds no further row.
  dst.index_tensor_count = bounded(src.index_tensor_count, limits.max_index_tensors + 1);
  copy_rows(dst.index_tensors, src.index_tensors, dst.index_tensor_count);
  // No count is kept for user functions, so the whole tables are copied.
  copy_rows(dst.user_tapers, src.user_tapers, limits.max_user_functions);
  copy_rows(dst.user_profiles, src.user_profiles, limits.max_user_functions);

  // Returning here leaves dst with the electrode layers, materials and text blocks it had before,
  // as circuit_clear does not touch them.
  if (design_flags().safe_circuit) return dst;

  debug_line("copying elayer_table\n");
  if (!copy_electrode_layers(dst, src)) return dst;
  debug_line("copying elayer_table ok\n");
  debug_line("copying matlist\n");
  if (!copy_materials(dst, src)) return dst;
  debug_line("copying matlist ok\n");
  debug_line("copying tblist\n");
  if (!copy_text_blocks(dst, src)) return dst;
  debug_line("copying tblist ok\n");
  // User function data is rebuilt from the copied user tapers and profiles when needed.
  debug_line("nulling user functions\n");
  release_user_function_data(dst);
  debug_line("nulling user functions ok\n");
  return dst;
}

namespace {

// The holders of shared designs beyond the first.
std::unordered_map<const Circuit*, int>& extra_holders() noexcept {
  static std::unordered_map<const Circuit*, int> holders;
  return holders;
}

}  // namespace

Circuit* circuit_share(Circuit* circuit) {
  // The map stores holders beyond the first: sharing a new design once stores 1, and
  // circuit_holders then reports 2.
  if (circuit) ++extra_holders()[circuit];
  return circuit;
}

int circuit_holders(const Circuit* circuit) noexcept {
  const auto& extra = extra_holders();
  const auto it = extra.empty() ? extra.end() : extra.find(circuit);
  return it == extra.end() ? 1 : 1 + it->second;
}

void circuit_free(Circuit* circuit) noexcept {
  if (!circuit) return;
  if (auto& extra = extra_holders(); !extra.empty()) {
    if (const auto it = extra.find(circuit); it != extra.end()) {
      // After one share the stored 1 drops to 0 and the entry goes, so the next call releases the
      // design. Erasing it also keeps a later circuit at the same address from inheriting a count.
      if (--it->second == 0) extra.erase(it);
      return;
    }
  }
  release_monitor_data(*circuit);
  release_user_function_data(*circuit);
  circuit_clear(*circuit);
  free_component_blocks(*circuit);
  design_array_free(circuit->pathways);
  design_array_free(circuit->monitors);
  design_array_free(circuit->launch_fields);
  symtab_free_entries(circuit->symbols);
  // circuit_clear has already freed the layers and brought both counts to 0, so only the two
  // arrays are left to delete.
  free_layer_tables(circuit->layer_tables, circuit->layer_table_count);
  free_layer_tables(circuit->layer_tapers, circuit->layer_taper_count);
  design_array_free(circuit->index_tensors);
  delete circuit->electrode_layers;
  const bool safe = design_flags().safe_circuit != 0;
  debug_line("deleting matlist\n");
  if (!safe) material_list_delete(circuit->materials);
  debug_line("deleting matlist ok\n");
  debug_line("deleting tblist\n");
  if (!safe) delete circuit->text_blocks;
  debug_line("deleting tblist ok\n");
  design_array_free(circuit->user_tapers);
  design_array_free(circuit->user_profiles);
  delete[] circuit->user_taper_data;
  delete[] circuit->user_profile_data;
  for (ScanInfo& scan : circuit->scan_info) free_scan(scan);
  delete circuit;
}

LocalSymbolTable* local_symbols_create() {
  auto* table = new (std::nothrow) LocalSymbolTable{max_symbols(), 0, nullptr};
  if (table) table->entries = symtab_alloc_entries();
  if (table && table->entries) return table;
  // Both failures end here: deleting a null table does nothing, and a table without entries must
  // not be handed out.
  delete table;
  report_out_of_memory();
  return nullptr;
}

void local_symbols_free(LocalSymbolTable* table) noexcept {
  if (!table) return;
  symtab_free_entries(table->entries);
  delete table;
}

PointXZ* alloc_points(int count) noexcept { return alloc_records<PointXZ>(count); }

void free_points(PointXZ* points) noexcept { delete[] points; }

void component_copy(Component& dst, const Component& src) {
  if (&dst == &src) return;
  // The raw copy below overwrites every pointer in dst, so what it owned has to go first. dst must
  // therefore already be a valid component, with its type set and its pointers owned or null.
  component_release(dst);
  std::memcpy(&dst, &src, sizeof dst);
  if (PolygonPart* polygon = component_polygon(dst)) {
    // Nothing of the source's points or outline cache is shared; the cache is rebuilt on
    // demand.
    const PointXZ* from = polygon->points;
    // Until these are cleared, dst points at memory that src owns, and releasing dst would free it
    // a second time.
    polygon->points = nullptr;
    polygon->outline_points = nullptr;
    polygon->outline_info = nullptr;
    const int count = from ? polygon->count : 0;
    // The count stays 0 until the new points are in place, so a failed allocation never leaves a
    // count without points.
    polygon->count = 0;
    if (count > 0) {
      polygon->points = alloc_points(count);
      if (!polygon->points) {
        report_out_of_memory();
        return;
      }
      copy_rows(polygon->points, from, count);
      polygon->count = count;
    }
  } else if (src.type == kSimulationRegion) {
    dst.region.local_symbols = nullptr;
    dst.region.local_symbols = copy_local_symbols(src.region.local_symbols);
  } else if (src.type == kCircuitReference) {
    dst.reference.local_symbols = nullptr;
    // The loaded design is dropped rather than shared: keeping the pointer without circuit_share
    // would give two holders while only one is counted.
    dst.reference.loaded = nullptr;
    dst.reference.local_symbols = copy_local_symbols(src.reference.local_symbols);
  }
}

void component_release(Component& component) noexcept {
  if (PolygonPart* polygon = component_polygon(component)) {
    // The outline data refers to the placed points: release it first.
    delete polygon->outline_info;
    polygon->outline_info = nullptr;
    // The outline may be the same array as the points; the comparison keeps that array from being
    // freed twice.
    if (polygon->outline_points != polygon->points) free_points(polygon->outline_points);
    free_points(polygon->points);
    polygon->points = nullptr;
    polygon->outline_points = nullptr;
    polygon->count = 0;
  } else if (component.type == kSimulationRegion) {
    local_symbols_free(component.region.local_symbols);
    component.region.local_symbols = nullptr;
  } else if (component.type == kCircuitReference) {
    local_symbols_free(component.reference.local_symbols);
    // This gives up one hold only; other references that share the loaded design keep it alive.
    circuit_free(component.reference.loaded);
    component.reference.local_symbols = nullptr;
    component.reference.loaded = nullptr;
  }
}

}  // namespace dibx
