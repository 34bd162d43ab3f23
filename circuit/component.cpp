/*
 * Creates, stores and looks up the component records of a design. A new record starts as a copy of
 * a prototype kept for its type; regions and references then get a symbol table of their own.
 * Records live in pool blocks reached through a growing array of slot pointers, so a record keeps
 * its address when that array is replaced. component_type_defaults builds on an initialised record
 * and must follow component_init, which would overwrite its settings.
 */
#include "circuit/component.h"

#include <bit>
#include <cstring>
#include <new>

#include "circuit/block_pool.h"
#include "circuit/lifetime.h"
#include "circuit/param.h"
#include "runtime/error.h"
#include "runtime/markers.h"

namespace dibx {
namespace {

void init_endpoint(EndPoint& end) noexcept {
  // These texts are expressions over symbols, so the 0.0 beside them holds only until layout
  // resolution evaluates them.
  set_param_text(end.delta, "delta", 0.0);
  set_param_text(end.alpha, "alpha", 0.0);
  set_param_text(end.width, "width", 0.0);
  set_param_text(end.height, "height", 0.0);
  set_param_text(end.dsp_wref, "default", kNotGiven);
  set_param_text(end.dsp_w0, "default", kNotGiven);
}

void init_time_monitor(TimeMonitorPart& tm) noexcept {
  tm.type = TIMEMON_FIELD;
  tm.monitoroutputformat = OUTPUT_DEFAULT;
  tm.fieldoutputformat = OUTPUT_DEFAULT;
  tm.frequencyanalysis = TIMEMON_FA_FFT;
  for (Param* p :
       {&tm.xsize, &tm.ysize, &tm.zsize, &tm.dx, &tm.dy, &tm.dz, &tm.fmin, &tm.fmax, &tm.df}) {
    set_param_text(*p, "default", kNotGiven);
  }
}

}  // namespace

namespace {

// The shared defaults written field by field (component_init without local symbols).
void apply_shared_defaults(Component& component, int type) noexcept {
  std::memset(&component, 0, sizeof component);
  if (type == 0) return;
  component.type = type;
  component.endpoint_count = (type == kSegment || type == kSimulationRegion) ? 2 : 1;
  component.profile_type = -1;
  component.structure = -1;
  component.color = -1;
  component.delta_tensor = -1;
  set_param_text(component.background_index, "default", kNotGiven);
  set_param_text(component.background_alpha, "default", kNotGiven);
  // Both ends are filled even when endpoint_count is 1; their positions stay cleared, which means
  // absolute 0 with no expression.
  for (EndPoint& end : component.endpoints) init_endpoint(end);
}

// One initialised record per type, written once: a new component is a copy of it.
const Component& prototype(int type) noexcept {
  // The initialiser runs once even when several threads arrive together, and the array is never
  // freed. Entry 0 is only cleared.
  static const auto* const prototypes = [] {
    auto* all = new Component[kVacant + 1];
    for (int t = 0; t <= kVacant; ++t) apply_shared_defaults(all[t], t);
    return all;
  }();
  return prototypes[type >= kSegment && type <= kVacant ? type : 0];
}

}  // namespace

void component_init(Component& component, int type) {
  if (type >= 0 && type <= kVacant) {
    std::memcpy(&component, &prototype(type), sizeof component);
  } else {
    apply_shared_defaults(component, type);
  }
  // Made after the copy, since a table held by the prototype would be shared by every component of
  // that type.
  if (type == kSimulationRegion) component.region.local_symbols = local_symbols_create();
  if (type == kCircuitReference) component.reference.local_symbols = local_symbols_create();
}

void component_type_defaults(Component& component, int number) {
  switch (static_cast<ComponentType>(component.type)) {
    case kPolygon:
      set_param(component.polygon.xscale, 1.0);
      set_param(component.polygon.zscale, 1.0);
      return;
    case kLens:
      set_param_text(component.lens.rfront, "inf", kUnbounded);
      set_param_text(component.lens.rback, "-inf", -kUnbounded);
      return;
    case kMark:
      component.profile_type = 0;
      component.color = 1;
      component.mark.type = MARK_CROSS;
      set_param_text(component.mark.thickness, "default", kNotGiven);
      return;
    case kTimeMonitor:
      component.profile_type = 0;
      component.color = 2;
      init_time_monitor(component.time_monitor);
      return;
    case kSimulationRegion: {
      component.profile_type = 0;
      component.color = 11;
      set_param_text(component.endpoints[kBegin].width, "default", kNotGiven);
      EndPoint& end = component.endpoints[kEnd];
      set_param_text(end.width, "default", kNotGiven);
      // With offset 0 the end coincides with the begin in x and z; y_ref is left as it was. For
      // component 7 both references name component 7 itself.
      for (CoordRef* ref : {&end.x_ref, &end.z_ref}) {
        ref->kind = kCoordRelative;
        ref->component = number;
        ref->end = kBegin;
        set_param(ref->offset, 0.0);
      }
      return;
    }
    case kCircuitReference:
      component.profile_type = 0;
      component.color = 3;
      return;
    case kSegment:
    case kVacant:
      return;
  }
}

bool is_run_marker(int type) noexcept { return type == kTimeMonitor || type == kSimulationRegion; }

int component_effective_type(const Component& component) noexcept {
  if (component.type == kSegment && component.segment.orientation != 0 &&
      component.segment.outline.points != nullptr) {
    return kPolygon;
  }
  if (component.type == kVacant) return kTimeMonitor;
  return component.type;
}

PolygonPart* component_polygon(Component& component) noexcept {
  if (component.type == kPolygon) return &component.polygon;
  // Returned whether or not the outline has been built, so its points may still be null.
  if (component.type == kSegment) return &component.segment.outline;
  return nullptr;
}

namespace {
// Slot arrays grow geometrically while components come in blocks of 32, so adding n
// components copies O(n) slot pointers in all. The room follows from the capacity alone.
std::size_t slot_room(int capacity) noexcept {
  // The +1 counts slot 0: capacity -1 gives 1 slot, 31 gives 32, 63 gives 64 and 95 gives 128.
  return std::bit_ceil(static_cast<std::size_t>(capacity + 1));
}
}  // namespace

const char* component_type_name(int type) noexcept {
#define DIBX_COMPONENT_NAME(enumerator, name, value) \
  case enumerator:                                   \
    return name;
  switch (type) { DIBX_COMPONENT_TYPES(DIBX_COMPONENT_NAME) }
#undef DIBX_COMPONENT_NAME
  return nullptr;
}

int circuit_add_component(Circuit& circuit, int type) {
  if (!circuit.components) return 0;
  ComponentTable& table = *circuit.components;
  const int n = circuit.component_count + 1;
  if (n > table.capacity) {
    const int old_capacity = table.capacity;
    const int new_capacity = old_capacity + kComponentBlock;
    // Going from capacity 31 to 63 needs 64 slots where 32 exist, so the array grows; from 95 to
    // 127 the 128 slots already there are enough.
    if (!table.slots || slot_room(old_capacity) < static_cast<std::size_t>(new_capacity) + 1) {
      auto* slots = new (std::nothrow) Component*[slot_room(new_capacity)]();
      if (!slots) return 0;
      // Slots 1..count hold the components; slot 0 keeps the start of the first block.
      for (int i = 0; i <= old_capacity; ++i) slots[i] = table.slots[i];
      delete[] table.slots;
      table.slots = slots;
    }
    // Left uninitialised: component_init clears each slot before it is used, and clearing
    // here too would write every record twice.
    auto* block = static_cast<Component*>(component_block_pool().allocate());
    // Capacity and count have not moved yet, so the table stays consistent on failure; a slot
    // array already enlarged is kept and replaced by the next attempt.
    if (!block) return 0;
    // The first block, added at capacity -1, fills slots 0 to 31 and the second 32 to 63, so the
    // very first record never serves as a component.
    for (int i = 0; i < kComponentBlock; ++i) table.slots[old_capacity + 1 + i] = &block[i];
    table.capacity = new_capacity;
  }
  circuit.component_count = n;
  component_init(*table.slots[n], type);
  return n;
}

void free_component_table(ComponentTable* table) noexcept {
  if (!table) return;
  if (table->slots) {
    // Only the first record of a block is an address the pool handed out: capacity 63 releases
    // slots 0 and 32. Capacity -1 skips the loop.
    for (int i = 0; i <= table->capacity; i += kComponentBlock) {
      component_block_pool().release(table->slots[i]);
    }
  }
  delete[] table->slots;
  delete table;
}

Component* circuit_component(Circuit* circuit, int number) noexcept {
  if (!circuit || !circuit->components || !circuit->components->slots) return nullptr;
  if (number < 1 || number > circuit->component_count) return nullptr;
  // The count is a plain field of the design record, so the number is also held against the slots
  // that exist.
  if (number > circuit->components->capacity) return nullptr;
  return circuit->components->slots[number];
}

const Component* circuit_component(const Circuit* circuit, int number) noexcept {
  // Casting const away is sound because the other overload only reads, and the result becomes
  // const again.
  return circuit_component(const_cast<Circuit*>(circuit), number);
}

const char* circuit_component_tags(const Circuit* circuit, int number) noexcept {
  const Component* component = circuit_component(circuit, number);
  return component ? component->tags : nullptr;
}

int circuit_has_references(const Circuit& circuit) noexcept {
  for (int i = 1; i <= circuit.component_count; ++i) {
    const Component* c = circuit_component(&circuit, i);
    if (c && c->type == kCircuitReference) return 1;
  }
  return 0;
}

}  // namespace dibx
