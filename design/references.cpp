#include "design/references.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/limits.h"
#include "circuit/param.h"
#include "design/evaluate.h"
#include "design/layout.h"
#include "design/reader.h"
#include "design/segment_polygon.h"
#include "geometry/component_props.h"
#include "geometry/extent.h"
#include "geometry/polygon.h"
#include "geometry/taper.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/markers.h"
#include "runtime/numeric.h"
#include "runtime/paths.h"
#include "symbols/evaluator.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

constexpr double kRad = kDegree;

// The state of one resolution with references: the files whose designs are being resolved,
// outermost first, and the designs read so far, one per file and local symbols (null for a
// file that could not be read), shared by every reference that names them.
struct ReferenceState {
  std::vector<std::string> chain;
  std::map<std::string, Circuit*> read;
  int loads = 0;  // nested circuit_load_references calls
};

ReferenceState& reference_state() noexcept {
  static ReferenceState s;
  return s;
}

std::vector<std::string>& reference_chain() noexcept { return reference_state().chain; }

// One spelling per file, so that a file reached under two names is still recognised.
std::string file_key(const char* path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::string(path) : canonical.string();
}

// The design file whose references are resolved outermost (see ReferencingFile).
std::string& outermost_file() noexcept {
  static std::string name;
  return name;
}

// Where the design file `indfile`, named by the design file `including` (empty: unknown), is
// read from: along the data path (data_find), else beside `including` when `indfile` is a
// relative name found there, else as written (the read then says it cannot be opened).
std::string reference_path(const char* indfile, const std::string& including) {
  char found[4096];
  if (data_find(indfile, found, sizeof found)) return found;
  const char* name = file_name_part(including.c_str());
  const bool absolute = indfile[0] == '/' || indfile[0] == '\\';
  if (!absolute && name != nullptr && name != including.c_str()) {
    std::string beside = including.substr(0, static_cast<std::size_t>(name - including.c_str()));
    beside += indfile;
    std::error_code error;
    if (std::filesystem::exists(beside, error)) return beside;
  }
  return indfile;
}

struct ChainEntry {
  explicit ChainEntry(std::string key) { reference_chain().push_back(std::move(key)); }
  ~ChainEntry() { reference_chain().pop_back(); }
  ChainEntry(const ChainEntry&) = delete;
  ChainEntry& operator=(const ChainEntry&) = delete;
};

// The designs read during one resolution are forgotten when its outermost load ends; the
// reference components keep holding them.
struct LoadScope {
  LoadScope() { ++reference_state().loads; }
  ~LoadScope() {
    if (--reference_state().loads == 0) reference_state().read.clear();
  }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;
};

// Reads a referenced design without resolving it; null when it cannot be read.
Circuit* read_reference(const char* path) {
  struct ReadOnly {
    int saved = std::exchange(reader_state().read_only, 1);
    int saved_reference = std::exchange(reader_state().reading_reference, 1);
    ~ReadOnly() {
      reader_state().read_only = saved;
      reader_state().reading_reference = saved_reference;
    }
  } read_only;
  return circuit_read_file(path);
}

// The local symbols of a reference, evaluated over the referencing design: their values in
// table order, and appended to `key` (names and the exact bits of the values).
std::vector<double> local_values(Circuit& circuit, const ReferencePart& reference,
                                 std::string& key) {
  std::vector<double> values;
  const LocalSymbolTable* local = reference.local_symbols;
  if (!local || !local->entries) return values;
  const int count = std::clamp(local->count, 0, local->capacity);
  for (int i = 0; i < count; ++i) {
    const SymbolEntry& entry = local->entries[i];
    double value = entry.value;
    if (entry.text[0] != '\0') {
      value = eval_expression(circuit.symbol_count, circuit.symbols, entry.text);
      if (eval_error() != kEvalOk) fail_error("invalid expression: %s.", entry.text);
    }
    values.push_back(value);
    char bits[sizeof value];
    std::memcpy(bits, &value, sizeof value);
    key.append(1, '\0').append(entry.name).append(1, '=').append(bits, sizeof bits);
  }
  return values;
}

// The local symbols override the loaded design's.
void apply_local_symbols(const ReferencePart& reference, const std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    symtab_set_value(circuit_symbols(*reference.loaded), reference.local_symbols->entries[i].name,
                     values[i]);
  }
}

CoordRef* refs_of(EndPoint& end, int axis) noexcept {
  return axis == 0 ? &end.x_ref : axis == 1 ? &end.y_ref : &end.z_ref;
}

// Turns (x, z) about the origin by `angle` degrees, the sense polygons and references use.
void rotate(double& x, double& z, double cos_a, double sin_a) noexcept {
  const double xr = x * cos_a + z * sin_a;
  const double zr = z * cos_a - x * sin_a;
  x = xr;
  z = zr;
}

void empty_text(Param& param) { param.text[0] = '\0'; }

// Places a flattened sub-design component at the reference's begin (X, Y, Z), turned by A:
// whatever it draws is drawn turned. A segment drawn as a centre line x(z) is cut across z, so
// turned as a centre line its ends would stay across z and notch its joints: it becomes the
// polygon it draws in `window` (the sub-design's own extent, as the part alone is drawn), which
// turns exactly as polygons do.
void place_component(Component& c, double x0, double y0, double z0, double angle,
                     const Box& window) {
  const double cos_a = std::cos(angle * kRad);
  const double sin_a = std::sin(angle * kRad);
  // An extended segment is drawn along its own axis, which turns with its end points.
  if (angle != 0 && c.type == kSegment && !c.segment.extended &&
      component_effective_type(c) == kSegment) {
    segment_drawing_to_polygon(c, window);
  }
  for (EndPoint& end : c.endpoints) {
    if (angle != 0 && end.x_ref.kind == kCoordAbsolute && end.z_ref.kind == kCoordAbsolute) {
      rotate(end.x.value, end.z.value, cos_a, sin_a);
    }
    if (end.x_ref.kind == kCoordAbsolute) end.x.value += x0;
    if (end.y_ref.kind == kCoordAbsolute) end.y.value += y0;
    if (end.z_ref.kind == kCoordAbsolute) end.z.value += z0;
  }
  const bool arc = c.type == kSegment && c.segment.position_taper == TAPER_ARC;
  if (arc) {
    // The centre moves with the end points: the flat copy is not resolved again.
    SegmentPart& s = c.segment;
    rotate(s.arc_center_x, s.arc_center_z, cos_a, sin_a);
    s.arc_center_x += x0;
    s.arc_center_z += z0;
  }
  if (angle == 0) return;
  switch (static_cast<ComponentType>(c.type)) {
    case kSegment: {
      SegmentPart& s = c.segment;
      if (arc) {
        // Both angles of a circular arc turn with it: the given one as the design defines
        // it, the derived one so that it still matches the turned end points and centre.
        if (s.arc_type >= ARC_FREE && s.arc_type <= ARC_FANGLE) {
          s.arc_iangle.value += angle;
          s.arc_fangle.value += angle;
        } else {
          c.reference_angle.value += angle;
        }
      }
      // A segment drawn as a polygon keeps its outline relative to its begin point.
      if (component_effective_type(c) == kPolygon) {
        s.outline.angle.value += angle;
      } else if (s.position_taper == TAPER_NONE &&
                 c.endpoints[kBegin].x.value != c.endpoints[kEnd].x.value) {
        s.position_taper = TAPER_LINEAR;
      }
      return;
    }
    case kPolygon:
      c.polygon.angle.value += angle;
      return;
    case kLens:
      c.lens.angle.value += angle;
      return;
    case kMark:
    case kTimeMonitor:
    case kSimulationRegion:
    case kCircuitReference:
    case kVacant:
      break;
  }
  c.reference_angle.value += angle;
}

// Renumbers a reference of a component appended at `base`.
void renumber(CoordRef& ref, int base, int sub_count) noexcept {
  if (ref.component >= 1 && ref.component <= sub_count) {
    ref.component += base;
  } else {
    ref.kind = kCoordAbsolute;
    ref.component = 0;
  }
}

// Numbers as evaluated and every coordinate absolute: what a flat design holds.
void freeze(Component& c) {
  for_each_component_param(c, empty_text);
  for (EndPoint& end : c.endpoints) {
    for (int axis = 0; axis < 3; ++axis) refs_of(end, axis)->kind = kCoordAbsolute;
  }
}

// Where a referenced design lands in the flat one.
struct Placement {
  double x;
  double y;
  double z;
  double angle;
};

// Appends the components of `sub` to `flat`, placed. A flattened sub-design (`owned`) gives
// up its records, which move; a design without references of its own is copied from, as its
// flattening would copy it.
void merge(Circuit& flat, Circuit& sub, bool owned, const Placement& at) {
  while (flat.component_count > 0 &&
         circuit_component(&flat, flat.component_count)->type == kVacant) {
    Component* last = circuit_component(&flat, flat.component_count);
    component_release(*last);
    component_init(*last, 0);
    --flat.component_count;
  }
  const int base = flat.component_count;
  const int count = sub.component_count;
  const int limit = capacity_limits().max_flat_components;
  // The part's own drawing window, for segments that a turn redraws as polygons.
  Box window = empty_box();
  if (at.angle != 0) circuit_extent(sub, window);
  if (count > limit - base) fail_error(kFlatComponentsExceeded, limit);
  for (int i = 1; i <= count; ++i) {
    Component* from = circuit_component(&sub, i);
    const int n = circuit_add_component(flat, 0);
    if (n == 0) fail_out_of_memory();
    Component& to = *circuit_component(&flat, n);
    if (owned) {
      std::memcpy(static_cast<void*>(&to), from, sizeof(Component));
      component_init(*from, 0);  // ownership moved with the record
    } else {
      component_copy(to, *from);
      freeze(to);
    }
    to.selected = 0;
    for (EndPoint& end : to.endpoints) {
      for (int axis = 0; axis < 3; ++axis) renumber(*refs_of(end, axis), base, count);
    }
    place_component(to, at.x, at.y, at.z, at.angle, window);
    // Placed outline points follow the moved begin point and angle.
    if (component_effective_type(to) == kPolygon) polygon_outline_build(to);
  }
  if (owned) sub.component_count = 0;
}

// The flat form of each referenced design that has references of its own, made once for
// every instance of it within one flattening.
using FlatDesigns = std::map<const Circuit*, CircuitPtr>;

// How many components flattening `circuit` makes, saturated just above `limit` (counted per
// distinct design, so a fan of a million instances is counted in a few steps).
long long flat_count(const Circuit& circuit, long long limit,
                     std::map<const Circuit*, long long>& counted) {
  if (const auto hit = counted.find(&circuit); hit != counted.end()) return hit->second;
  long long n = 0;
  for (int i = 1; i <= circuit.component_count && n <= limit; ++i) {
    const Component* c = circuit_component(&circuit, i);
    if (!c) continue;
    if (c->type != kCircuitReference) {
      ++n;
    } else if (c->reference.loaded) {
      n += flat_count(*c->reference.loaded, limit, counted);
    }
  }
  n = std::min(n, limit + 1);
  counted.emplace(&circuit, n);
  return n;
}

Circuit* flatten(const Circuit& circuit, FlatDesigns& made) {
  CircuitPtr flat(circuit_create());
  if (!flat) fail_out_of_memory();
  circuit_copy(*flat, circuit);
  std::vector<bool> remove(static_cast<std::size_t>(flat->component_count) + 1, false);
  for (int n = 1; n <= flat->component_count; ++n) {
    remove[n] = circuit_component(flat.get(), n)->type == kCircuitReference;
  }
  circuit_delete_components(*flat, remove);
  for (int n = 1; n <= flat->component_count; ++n) freeze(*circuit_component(flat.get(), n));
  for (int n = 1; n <= circuit.component_count; ++n) {
    const Component* ref = circuit_component(&circuit, n);
    if (!ref || ref->type != kCircuitReference || !ref->reference.loaded) continue;
    Circuit& loaded = *ref->reference.loaded;
    const EndPoint& begin = ref->endpoints[kBegin];
    const Placement at{begin.x.value, begin.y.value, begin.z.value, ref->reference_angle.value};
    if (!circuit_has_references(loaded)) {
      merge(*flat, loaded, false, at);
      continue;
    }
    auto sub = made.find(&loaded);
    if (sub == made.end()) {
      CircuitPtr fresh(flatten(loaded, made));
      if (!fresh) return nullptr;
      sub = made.emplace(&loaded, std::move(fresh)).first;
    }
    merge(*flat, *sub->second, false, at);
  }
  return flat.release();
}

}  // namespace

int circuit_load_references(Circuit& circuit) {
  const LoadScope scope;
  ReferenceState& state = reference_state();
  int processed = 0;
  for (int n = 1; n <= circuit.component_count; ++n) {
    Component* c = circuit_component(&circuit, n);
    if (!c || c->type != kCircuitReference) continue;
    ReferencePart& reference = c->reference;
    if (!reference.loaded && reference.indfile[0] == '\0') continue;
    const std::string found = reference_path(
        reference.indfile, state.chain.empty() ? outermost_file() : state.chain.back());
    const char* path = found.c_str();
    std::string file = reference.indfile[0] != '\0' ? file_key(path) : std::string();
    if (!file.empty() &&
        std::find(state.chain.begin(), state.chain.end(), file) != state.chain.end()) {
      fail_error("Circular references found, cannot resolve circuit layout");
    }
    if (static_cast<int>(state.chain.size()) >= kMaxReferenceDepth) {
      fail_error(kReferencesTooDeep, kMaxReferenceDepth, path);
    }
    // A design loaded by the host (no file named) is its own; a file is read once for
    // every reference that gives it the same local symbols.
    std::string key = file;
    const std::vector<double> values = local_values(circuit, reference, key);
    if (!file.empty()) {
      if (const auto hit = state.read.find(key); hit != state.read.end()) {
        if (reference.loaded != hit->second) {
          circuit_free(reference.loaded);
          reference.loaded = circuit_share(hit->second);
        }
        processed = processed || reference.loaded != nullptr;
        continue;
      }
      // A design shared under other local symbols is not changed for this one.
      if (reference.loaded && circuit_holders(reference.loaded) > 1) {
        circuit_free(reference.loaded);
        reference.loaded = nullptr;
      }
    }
    if (!reference.loaded) {
      reference.loaded = read_reference(path);
      if (!reference.loaded) {
        state.read.emplace(std::move(key), nullptr);  // reported once, skipped every time
        continue;
      }
    }
    apply_local_symbols(reference, values);
    {
      const ChainEntry entry(file);
      // The nested resolution has reported its error; this one fails with it.
      if (!circuit_resolve_layout(reference.loaded)) {
        trap_jump();
        return processed;
      }
    }
    if (!file.empty()) state.read.emplace(std::move(key), reference.loaded);
    processed = 1;
  }
  return processed;
}

Circuit* circuit_flatten(const Circuit& circuit) {
  return run_trapped(
      [&circuit] {
        // The cap is checked before any work: counting is cheap, making is not.
        const int limit = capacity_limits().max_flat_components;
        std::map<const Circuit*, long long> counted;
        if (flat_count(circuit, limit, counted) > limit) fail_error(kFlatComponentsExceeded, limit);
        FlatDesigns made;
        return flatten(circuit, made);
      },
      static_cast<Circuit*>(nullptr));
}

void circuit_delete_component(Circuit& circuit, int number) {
  if (number < 1 || number > circuit.component_count) return;
  std::vector<bool> remove(static_cast<std::size_t>(circuit.component_count) + 1, false);
  remove[number] = true;
  circuit_delete_components(circuit, remove);
}

void circuit_delete_components(Circuit& circuit, const std::vector<bool>& remove) {
  const int count = circuit.component_count;
  if (count < 1 || remove.size() < static_cast<std::size_t>(count) + 1) return;
  // New numbers; 0 for removed components.
  std::vector<int> number(static_cast<std::size_t>(count) + 1, 0);
  int kept = 0;
  for (int n = 1; n <= count; ++n) {
    if (!remove[n]) number[n] = ++kept;
  }
  const int removed = count - kept;
  if (removed == 0) return;
  // Numbers beyond the table (never valid) shift as if each removal had moved them.
  const auto renumbered = [&](int n) { return n > count ? n - removed : number[n]; };

  for (int p = 1; p <= circuit.pathway_count; ++p) {
    Pathway& path = circuit.pathways[p];
    // Entry k (1-based) is components[k - 1], as the reader stores it.
    const int entries = std::clamp(path.count, 0, kPathwayComponents);
    int out = 0;
    for (int k = 0; k < entries; ++k) {
      const int n = path.components[k];
      if (n >= 1 && n <= count && remove[n]) continue;
      path.components[out++] = n >= 1 ? renumbered(n) : n;
    }
    for (int k = out; k < entries; ++k) path.components[k] = 0;
    path.count = out;
  }

  ComponentTable& table = *circuit.components;
  int to = 0;
  for (int n = 1; n <= count; ++n) {
    Component* c = table.slots[n];
    if (remove[n]) {
      component_release(*c);
      continue;
    }
    for (EndPoint& end : c->endpoints) {
      for (int axis = 0; axis < 3; ++axis) {
        CoordRef& ref = *refs_of(end, axis);
        if (ref.component < 1) continue;
        if (ref.component <= count && remove[ref.component]) {
          ref.kind = kCoordAbsolute;
          ref.component = 0;
        } else {
          ref.component = renumbered(ref.component);
        }
      }
    }
    // Records move, slot pointers stay: each block keeps its own storage.
    if (++to != n) std::memcpy(static_cast<void*>(table.slots[to]), c, sizeof(Component));
  }
  for (int n = kept + 1; n <= count; ++n) component_init(*table.slots[n], 0);
  circuit.component_count = kept;
}

ReferencingFile::ReferencingFile(const char* name)
    : saved_(std::exchange(outermost_file(), name ? name : "")) {}

ReferencingFile::~ReferencingFile() { outermost_file() = std::move(saved_); }

}  // namespace dibx
