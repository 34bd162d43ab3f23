#include "design/reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "circuit/circuit_materials.h"
#include "circuit/component.h"
#include "circuit/layer_tables.h"
#include "circuit/lifetime.h"
#include "circuit/limits.h"
#include "circuit/record_defaults.h"
#include "circuit/text_blocks.h"
#include "design/design_keys.h"
#include "design/evaluate.h"
#include "design/layout.h"
#include "design/line_reader.h"
#include "design/references.h"
#include "design/source_place.h"
#include "design/symbol_assignments.h"
#include "geometry/polygon.h"
#include "materials/material_list.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/numbers.h"
#include "runtime/paths.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "symbols/predefined.h"

namespace dibx {
namespace {

// The first words of a value; references need at most six.
struct Words {
  std::array<std::string_view, 8> word;
  int count = 0;
  // Word i as a terminated text for messages and the integer reader.
  const char* at(int i, char (&buffer)[kMaxLineLength + 1]) const noexcept {
    copy_field(buffer, word[static_cast<std::size_t>(i)]);
    return buffer;
  }
};

Words words_of(std::string_view text) noexcept {
  Words words;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t pos = 0;
  while (words.count < static_cast<int>(words.word.size())) {
    while (pos < text.size() && blank(text[pos])) ++pos;
    if (pos == text.size()) break;
    std::size_t end = pos;
    while (end < text.size() && !blank(text[end])) ++end;
    words.word[static_cast<std::size_t>(words.count++)] = text.substr(pos, end - pos);
    pos = end;
  }
  return words;
}

[[noreturn]] void premature_end(const char* block, int number) {
  report_parse_error("Premature end of file, %s %d not completed.", block, number);
}

[[noreturn]] void unknown_command(const LineToken& token) {
  report_parse_error("Unknown command \"%s\" ", token.name);
}

[[noreturn]] void reference_incomplete() {
  report_parse_error("Reference description not complete");
}

[[noreturn]] void not_begin_or_end(std::string_view word) {
  char text[kMaxLineLength + 1];
  copy_field(text, word);
  report_parse_error("\n      Attachment must be to either \"begin\" or \"end\", was \"%s\" . ",
                     text);
}

bool starts_with_letter(const char* name) noexcept {
  const char c = name[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Size of the field a row refers to.
std::size_t field_size(const Key& key) noexcept {
  switch (key.kind) {
    case ValueKind::kParam:
    case ValueKind::kCoord:
      return sizeof(Param);
    case ValueKind::kText:
      return key.size;
    case ValueKind::kPlainNumber:
      return sizeof(double);
    case ValueKind::kString:
      return sizeof(char*);
    default:
      return sizeof(std::int32_t);
  }
}

// Reads a token value into the field of `record` that `key` names (not coordinates).
template <class Record>
void read_value(Record& record, const Key& key, std::string_view value) {
  switch (key.kind) {
    case ValueKind::kParam:
      key_field<Param>(record, key) = read_parameter(value);
      return;
    case ValueKind::kInt:
      key_field<std::int32_t>(record, key) = read_integer(value);
      return;
    case ValueKind::kTaper:
      key_field<std::int32_t>(record, key) = read_taper(value);
      return;
    case ValueKind::kProfile:
      key_field<std::int32_t>(record, key) = read_profile(value);
      return;
    case ValueKind::kText:
      read_text_field(&key_field<char>(record, key), key.size, read_text(value));
      return;
    case ValueKind::kString:
      if (!set_string(&key_field<char*>(record, key), std::string(read_text(value)).c_str()))
        fail_out_of_memory();
      return;
    case ValueKind::kPlainNumber:
      key_field<double>(record, key) = read_plain_number(value);
      return;
    case ValueKind::kCoord:
      return;  // read by read_coordinate
  }
}

// A coordinate as read: absolute (the amount is the coordinate) or placed by a reference.
struct Coordinate {
  Param amount;
  bool absolute;
  CoordRef ref;
};

Coordinate read_coordinate(std::string_view value) {
  const Words words = words_of(value);
  if (words.count < 1) reference_incomplete();
  char buffer[kMaxLineLength + 1];
  Coordinate c{read_parameter(words.word[0]), words.count == 1, {}};
  if (c.absolute) return c;
  int i = 1;
  c.ref.kind = kCoordRelative;
  if (words.word[1] == "deg") {
    c.ref.kind = kCoordAngle;
    if (++i >= words.count) reference_incomplete();
  }
  if (words.word[static_cast<std::size_t>(i)] != "rel") {
    report_parse_error("Improper symbol in reference description: should be \"rel\", was \"%s\". ",
                       words.at(i, buffer));
  }
  if (i + 2 >= words.count) reference_incomplete();
  const std::string_view end = words.word[static_cast<std::size_t>(i + 1)];
  const std::string_view type = words.word[static_cast<std::size_t>(i + 2)];
  if (type == "segment") {
    if (end != "begin" && end != "end") not_begin_or_end(end);
    c.ref.end = end == "end" ? kEnd : kBegin;
  } else if (type == "component") {
    if (end != "begin") {
      report_parse_error("\n      Attachment must be to \"begin\", was \"%s\" . ",
                         words.at(i + 1, buffer));
    }
    c.ref.end = kBegin;
  } else {
    report_parse_error(
        "Unknown component type, should be \"segment\" or \"component\", was \"%s\". ",
        words.at(i + 2, buffer));
  }
  if (i + 3 >= words.count) reference_incomplete();
  c.ref.component = read_integer(words.word[static_cast<std::size_t>(i + 3)]);
  c.ref.offset = c.amount;
  return c;
}

void place(EndPoint& point, char axis, const Coordinate& c) noexcept {
  Param& value = axis == 'x' ? point.x : axis == 'y' ? point.y : point.z;
  CoordRef& ref = axis == 'x' ? point.x_ref : axis == 'y' ? point.y_ref : point.z_ref;
  if (c.absolute) {
    value = c.amount;
    ref.kind = kCoordAbsolute;
  } else {
    ref.kind = c.ref.kind;
    ref.component = c.ref.component;
    ref.end = c.ref.end;
    ref.offset = c.ref.offset;
  }
}

// "attach END segment N": the three references of one end point.
void read_attachment(EndPoint& point, std::string_view value) {
  const Words words = words_of(value);
  char buffer[kMaxLineLength + 1];
  if (words.count < 1) {
    report_parse_error(
        "\n      Blank reference, reference of the form \"attach end segment 1\" expected");
  }
  if (words.word[0] != "attach") {
    report_parse_error("Only \"attach\" reference supported in this sense, was \"%s\". ",
                       words.at(0, buffer));
  }
  if (words.count < 3) reference_incomplete();
  if (words.word[2] != "segment") {
    report_parse_error("Unknown component type, should be \"segment\", was \"%s\". ",
                       words.at(2, buffer));
  }
  if (words.word[1] != "begin" && words.word[1] != "end") not_begin_or_end(words.word[1]);
  const int end = words.word[1] == "end" ? kEnd : kBegin;
  if (words.count < 4) reference_incomplete();
  const int component = read_integer(words.word[3]);
  for (CoordRef* ref : {&point.x_ref, &point.y_ref, &point.z_ref}) {
    ref->kind = kCoordRelative;
    ref->component = component;
    ref->end = end;
    ref->offset = Param{};
  }
}

// One "%lf" conversion: the longest decimal prefix after blanks; false when there is none.
bool scan_double(std::string_view& text, double& out) noexcept {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
  }
  if (digits == 0) return false;
  std::size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponent = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j > exponent) end = j;
  }
  out = parse_leading_double(text.substr(start, end - start));
  text.remove_prefix(end);
  return true;
}

// Removes what the design holds before a load: everything circuit_clear empties, the
// electrode layer table and the materials.
void forget_contents(Circuit& circuit) {
  circuit_clear(circuit);
  delete circuit.electrode_layers;
  circuit.electrode_layers = nullptr;
  material_list_delete(circuit.materials);
  circuit.materials = nullptr;
}

class Reader {
 public:
  Reader(Circuit& circuit, LineSource& source, EvaluationPlan* plan)
      : circuit_(circuit), source_(source), plan_(plan) {}

  void read() {
    const bool blocks = read_symbols();
    if (!blocks) return;
    dispatch();
    while (read_token(source_, token_)) dispatch();
  }

 private:
  // Symbol assignments up to the first command line; false at end of file.
  bool read_symbols() {
    const SymbolTable table = circuit_symbols(circuit_);
    bool blocks = false;
    {
      SymbolBatch batch(table);
      while (read_token(source_, token_)) {
        if (token_.kind == kCommandLine) {
          blocks = true;
          break;
        }
        if (!starts_with_letter(token_.name) || token_.value.empty())
          report_parse_error("Invalid symbol name %s", token_.name);
        batch.add(token_.name, read_parameter(token_.value));
      }
    }
    for (const char* name : {"height", "alpha"}) {
      if (!symtab_has(table, name, nullptr)) symtab_set_value(table, name, 0.0);
    }
    return blocks;
  }

  void next(const char* block, int number) {
    if (!read_token(source_, token_)) premature_end(block, number);
  }

  void dispatch() {
    const std::string_view command = token_.word();
    // Component blocks are named by their type (a vacant slot is never read).
    for (int type = kSegment; type <= kCircuitReference; ++type) {
      const char* name = component_type_name(type);
      if (name && command == name) {
        component_block(type, name);
        return;
      }
    }
    struct Block {
      const char* command;
      void (Reader::*read)();
    };
    static constexpr Block kBlocks[] = {
        {"pathway", &Reader::pathway_block},
        {"monitor", &Reader::monitor_block},
        {"electrode_layer_table", &Reader::electrode_block},
        {"layer_table", &Reader::layer_table_block},
        {"layer_taper", &Reader::layer_taper_block},
        {"index_tensor", &Reader::index_tensor_block},
        {"user_taper", &Reader::user_taper_block},
        {"user_profile", &Reader::user_profile_block},
        {"scan_info", &Reader::scan_block},
        {"launch_field", &Reader::launch_block},
        {"material", &Reader::material_block},
        {"text_block", &Reader::text_block},
    };
    for (const Block& block : kBlocks) {
      if (command != block.command) continue;
      (this->*block.read)();
      return;
    }
    unknown_command(token_);
  }

  // Components.

  void component_block(int type, const char* word) {
    const int number = circuit_add_component(circuit_, type);
    if (number == 0) report_parse_error("Maximum component count exceeded.");
    const int found = parse_leading_int(token_.value);
    if (found != number) {
      report_parse_error("Incorrect component number: expecting %d, found %d.", number, found);
    }
    Component& component = *circuit_component(&circuit_, number);
    component_type_defaults(component, number);
    const bool has_locals = type == kSimulationRegion || type == kCircuitReference;
    int declared_points = 0;
    for (;;) {
      next(word, number);
      // In a segment an assignment named end attaches the end point.
      if (is_end(token_) && (type != kSegment || token_.kind == kCommandLine)) break;
      const std::string_view name = token_.word();
      if (type == kPolygon && name == "count") {
        declared_points = read_integer(token_.value);
      } else if (type == kPolygon && name == "points") {
        read_points(component.polygon, declared_points, number);
      } else if (has_locals && name == "local_symbols") {
        read_local_symbols(component, word, number);
      } else if (!read_component_key(component)) {
        unknown_command(token_);
      }
    }
    if (type == kTimeMonitor) {
      TimeMonitorPart& monitor = component.time_monitor;
      static constexpr std::int32_t kMasks[] = {0, 0x1, 0x80, 0x400};
      if (monitor.type >= 1 && monitor.type <= 3) monitor.monitoroutputmask = kMasks[monitor.type];
    }
    if (plan_) plan_->add(component, number);
  }

  bool read_component_key(Component& component) {
    const std::string_view name = token_.word();
    const ComponentKey found = find_component_key(component.type, name);
    if (found.key) {
      const int last = std::clamp(component.endpoint_count, 1, 2) - 1;
      switch (found.scope) {
        case KeyScope::kRecord:
          read_value(component, *found.key, token_.value);
          break;
        case KeyScope::kEveryEnd:
          read_endpoints(component, *found.key, kBegin, last);
          break;
        case KeyScope::kBeginOnly:
          read_endpoints(component, *found.key, kBegin, kBegin);
          break;
        case KeyScope::kEndOnly:
          read_endpoints(component, *found.key, kEnd, kEnd);
          break;
      }
      return true;
    }
    if (name == "begin" || name == "end") {
      read_attachment(component.endpoints[name == "end" ? kEnd : kBegin], token_.value);
      return true;
    }
    return false;
  }

  void read_endpoints(Component& component, const Key& key, int first, int last) {
    EndPoint* points = component.endpoints;
    if (key.kind == ValueKind::kCoord) {
      const Coordinate c = read_coordinate(token_.value);
      for (int i = first; i <= last; ++i) place(points[i], key.name[0], c);
      return;
    }
    read_value(points[first], key, token_.value);
    for (int i = first + 1; i <= last; ++i) {
      std::memcpy(&key_field<char>(points[i], key), &key_field<char>(points[first], key),
                  field_size(key));
    }
    if (std::strcmp(key.name, "mat_name") == 0) {
      for (int i = first; i <= last; ++i)
        points[i].mat_index = circuit_find_material(circuit_, points[i].mat_name);
    }
  }

  // `declared` raw lines of two numbers, then the closing line. The points are kept as they
  // arrive, so a count the file does not back ends at the end of the file.
  void read_points(PolygonPart& polygon, int declared, int number) {
    free_points(polygon.points);
    polygon.points = nullptr;
    polygon.count = 0;
    std::vector<PointXZ> points;
    std::string_view line;
    for (int i = 0; i < declared; ++i) {
      if (!read_raw_line(source_, line)) premature_end("polygon", number);
      PointXZ p{0.0, 0.0};
      if (!scan_double(line, p.x) || !scan_double(line, p.z) || !std::isfinite(p.x) ||
          !std::isfinite(p.z)) {
        report_parse_error("Polygon %d point %d needs two finite numbers x z.", number, i + 1);
      }
      points.push_back(p);
    }
    if (!read_raw_line(source_, line)) premature_end("polygon", number);
    if (points.empty()) return;
    polygon.points = alloc_points(static_cast<int>(points.size()));
    if (!polygon.points) fail_out_of_memory();
    std::memcpy(polygon.points, points.data(), points.size() * sizeof(PointXZ));
    polygon.count = static_cast<std::int32_t>(points.size());
  }

  void read_local_symbols(Component& component, const char* word, int number) {
    LocalSymbolTable* locals = component.type == kSimulationRegion
                                   ? component.region.local_symbols
                                   : component.reference.local_symbols;
    SymbolBatch batch(locals ? local_symbols(*locals) : SymbolTable{nullptr, nullptr});
    for (;;) {
      next(word, number);
      if (token_.kind == kCommandLine) return;
      if (!starts_with_letter(token_.name) || token_.value.empty())
        report_parse_error("Invalid symbol name %s", token_.name);
      if (!locals) fail_out_of_memory();
      batch.add(token_.name, read_parameter(token_.value));
    }
  }

  // Blocks of keyed records.

  template <class Record>
  void keyed_block(Record& record, std::span<const Key> keys, std::span<const Key> more,
                   const char* block, int number) {
    for (;;) {
      next(block, number);
      if (is_end(token_)) return;
      const Key* key = find_key(keys, token_.name);
      if (!key) key = find_key(more, token_.name);
      if (!key) unknown_command(token_);
      read_value(record, *key, token_.value);
    }
  }

  void pathway_block() {
    if (circuit_.pathway_count >= capacity_limits().max_pathways)
      report_parse_error("Maximum number of pathways exceeded");
    const int number = ++circuit_.pathway_count;
    Pathway& pathway = circuit_.pathways[number];
    pathway = Pathway{};
    for (;;) {
      next("pathway", number);
      if (is_end(token_)) return;
      if (pathway.count >= kPathwayComponents)
        report_parse_error("Maximum pathway length exceeded");
      // Entry k (1-based) is components[k - 1].
      pathway.components[pathway.count++] = read_integer(token_.name);
    }
  }

  void monitor_block() {
    if (circuit_.monitor_count >= capacity_limits().max_monitors)
      report_parse_error("Maximum number of monitors exceeded");
    const int number = ++circuit_.monitor_count;
    Monitor& monitor = circuit_.monitors[number];
    monitor_init(monitor);
    keyed_block(monitor, monitor_keys(), {}, "monitor", number);
  }

  void launch_block() {
    if (circuit_.launch_count >= capacity_limits().max_launch_fields)
      report_parse_error("Maximum number of launch fields exceeded");
    const int number = ++circuit_.launch_count;
    LaunchField& launch = circuit_.launch_fields[number];
    launch_field_init(launch);
    keyed_block(launch, launch_keys(), {}, "launch field", number);
  }

  void user_taper_block() { user_function_block(circuit_.user_tapers); }
  void user_profile_block() { user_function_block(circuit_.user_profiles); }

  void user_function_block(UserFunction* functions) {
    const int number = parse_leading_int(token_.value);
    if (number > capacity_limits().max_user_functions) {
      report_parse_error("Too many user functions.");
    }
    if (number < 1) report_parse_error("User function number %d out of range.", number);
    keyed_block(functions[number - 1], user_function_keys(), grating_keys(), "user_function", 0);
  }

  void scan_block() {
    const int number = parse_leading_int(token_.value);
    if (number != 1 && number != 2) report_parse_error("Scan number %d out of range.", number);
    ScanInfo& scan = circuit_.scan_info[number - 1];
    for (;;) {
      next("scan_info", 0);
      if (is_end(token_)) return;
      const Key* key = find_key(scan_keys(), token_.name);
      if (!key) unknown_command(token_);
      read_value(scan, *key, token_.value);
    }
  }

  // Layer tables and tapers.

  void layer_table_block() {
    if (circuit_add_layer_table(circuit_) == 0)
      report_parse_error("Maximum number of layer tables exceeded");
    layers_block(circuit_.layer_tables, circuit_.layer_table_count - 1, "layer_table");
  }

  void layer_taper_block() {
    if (circuit_add_layer_taper(circuit_) == 0)
      report_parse_error("Maximum number of layer tapers exceeded");
    layers_block(circuit_.layer_tapers, circuit_.layer_taper_count - 1, "layer_taper");
  }

  // Layers start at an assignment (its value is the height); keys are told apart by their
  // first letter only: i(ndex), a(lpha), t(ensor). Any other key closes the layer.
  void layers_block(LayerTable* tables, int number, const char* block) {
    LayerTable& table = tables[number];
    next(block, 0);
    if (is_end(token_)) return;
    for (;;) {
      const int k = ++table.layer_count;
      if (k >= capacity_limits().max_layers)
        report_parse_error("Maximum number of layers exceeded");
      if (token_.kind != kAssignment)
        report_parse_error("Expecting height_%d in %s %d", k, block, number);
      Layer& layer = table.layers[k];
      // The height opens a layer whatever its key says; the other keys are told apart by
      // their first letters only.
      const std::span<const Key> keys = layer_keys();
      read_value(layer, keys.front(), token_.value);
      for (;;) {
        next(block, 0);
        const Key* found = nullptr;
        for (const Key& key : keys.subspan(1)) {
          if (key.name[0] == token_.name[0]) found = &key;
        }
        if (!found) break;
        read_value(layer, *found, token_.value);
      }
      if (is_end(token_)) return;
    }
  }

  void electrode_block() {
    auto* table = new (std::nothrow) ElectrodeLayerTable{};
    if (!table) report_parse_error("Not enough memory for electrode layer table");
    delete circuit_.electrode_layers;
    circuit_.electrode_layers = table;
    const char* block = "electrode layer table";
    next(block, 0);
    if (is_end(token_)) return;
    // The height opens a layer whatever its key says; the other keys are found by the part
    // before the layer number.
    const std::span<const Key> keys = electrode_layer_keys();
    for (;;) {
      if (table->count >= kElectrodeLayers)
        report_parse_error("Maximum number of electrode layers exceeded");
      if (token_.kind != kAssignment)
        report_parse_error("Expecting height_%d in elayer_table 0", table->count);
      ElectrodeLayer& layer = table->layers[table->count];
      read_value(layer, keys.front(), token_.value);
      for (;;) {
        next(block, 0);
        std::string_view name = token_.word();
        const Key* found = find_key(keys.subspan(1), name.substr(0, name.find('_')));
        if (!found) break;
        read_value(layer, *found, token_.value);
      }
      ++table->count;
      if (is_end(token_)) return;
    }
  }

  void index_tensor_block() {
    if (circuit_.index_tensor_count >= capacity_limits().max_index_tensors)
      report_parse_error("Maximum number of index tensors exceeded");
    IndexTensor& tensor = circuit_.index_tensors[circuit_.index_tensor_count++];
    tensor = IndexTensor{};
    for (;;) {
      next("index_tensor", 0);
      if (is_end(token_)) return;
      const std::string_view name = token_.word();
      Param* part = name.starts_with("index_")   ? tensor.index
                    : name.starts_with("alpha_") ? tensor.alpha
                                                 : nullptr;
      if (!part) continue;  // other keys are ignored here
      for (int e = 0; e < 9; ++e) {
        if (name.substr(6) == kTensorElements[e]) part[e] = read_parameter(token_.value);
      }
    }
  }

  // Materials.

  void material_block() {
    if (!circuit_.materials) {
      circuit_.materials = material_list_create(capacity_limits().material_reserve);
      if (!circuit_.materials) fail_out_of_memory();
    }
    Material* material = material_list_append(circuit_.materials);
    if (!material) fail_out_of_memory();
    const int number = material_list_count(circuit_.materials);
    int& medium_kind = reader_state().medium;
    for (;;) {
      next("material", number);
      if (is_end(token_)) return;
      const std::string_view key = token_.word();
      if (key == "name") {
        char name[kMaxLineLength + 1];
        copy_field(name, read_text(token_.value));
        if (!material_set_name(*material, name)) fail_out_of_memory();
        continue;
      }
      if (key == "epsinf") medium_kind = ND_EPS;
      if (key == "muinf") medium_kind = ND_MU;
      Medium& medium = medium_kind == ND_MU ? material->mu : material->eps;
      if (key == "epsinf" || key == "muinf") {
        read_value(medium, medium_keys().front(), token_.value);
      } else if (const Key* row = find_key(medium_keys().subspan(1), key)) {
        read_value(medium, *row, token_.value);
      } else if (key == "num_dsp" || key == "num_nl3") {
        const bool dispersion = key == "num_dsp";  // the token is reused by read_terms
        const std::vector<DispersionTerm> terms = read_terms(read_integer(token_.value), number);
        const int count = static_cast<int>(terms.size());
        const bool stored = dispersion ? medium_set_dispersion(medium, terms.data(), count)
                                       : medium_set_nonlinear(medium, terms.data(), count);
        if (!stored) fail_out_of_memory();
      } else {
        unknown_command(token_);
      }
    }
  }

  // `count` terms of one line per key (delta, a, b, c; their key names are not checked),
  // kept as they are read.
  std::vector<DispersionTerm> read_terms(int count, int number) {
    std::vector<DispersionTerm> terms;
    for (int i = 0; i < count; ++i) {
      DispersionTerm term{};
      for (const Key& key : term_keys()) {
        next("material", number);
        read_value(term, key, token_.value);
      }
      terms.push_back(term);
    }
    return terms;
  }

  // Text blocks.

  void text_block() {
    const int number =
        (circuit_.text_blocks ? static_cast<int>(circuit_.text_blocks->blocks.size()) : 0) + 1;
    std::string name;
    std::string text;
    int line = 0;
    for (;;) {
      next("text_block", number);
      if (is_end(token_)) break;
      const std::string_view key = token_.word();
      if (key == "name") {
        name.assign(read_text(token_.value));
        line = reader_position().line;
      } else if (key == "text") {
        read_text_body(text, number);
      } else {
        unknown_command(token_);
      }
    }
    if (!circuit_add_text_block(circuit_, std::move(name), std::move(text), line))
      fail_out_of_memory();
  }

  // Raw lines up to "end text" (or a tab and "end text"); a final CR LF becomes LF.
  void read_text_body(std::string& text, int number) {
    std::string_view line;
    for (;;) {
      if (!read_raw_line(source_, line)) premature_end("text_block", number);
      const bool crlf = line.ends_with("\r\n");
      if (crlf) line.remove_suffix(2);
      std::string_view bare = line;
      if (bare.ends_with('\n')) bare.remove_suffix(1);
      if (bare == "end text" || bare == "\tend text") return;
      text.append(line);
      if (crlf) text.push_back('\n');
    }
  }

  Circuit& circuit_;
  LineSource& source_;
  EvaluationPlan* plan_;
  LineToken token_{};
};

// After a successful read: the predefined-constant warning, and user functions named by
// user_taper_N / user_profile_N symbols become data-file functions.
void finish_load(Circuit& circuit) {
  const SymbolTable table = circuit_symbols(circuit);
  for (int i = 0; i < circuit.symbol_count; ++i) {
    const char* name = circuit.symbols[i].name;
    if (is_predefined(name)) {
      show_message(
          "Symbol '%s' is a predefined constant and should not be redefined.\nPlease edit the "
          "symbol table to correct this.",
          name);
    }
  }
  const int count = capacity_limits().max_user_functions;
  for (const auto& [functions, format] : {std::pair{circuit.user_tapers, "user_taper_%d"},
                                          std::pair{circuit.user_profiles, "user_profile_%d"}}) {
    for (int n = 1; n <= count; ++n) {
      if (functions[n - 1].type != 0) continue;
      char name[sizeof(SymbolEntry::name)];
      std::snprintf(name, sizeof name, format, n);
      const RecordResult symbol = symtab_get_record(table, name);
      if (!symbol.found) continue;
      functions[n - 1].type = UF_DATAFILE;
      copy_field(functions[n - 1].source, symbol.record.text);
      symtab_delete(table, name);
    }
  }
}

// The memory of the last design file read, kept for the next one (a large design's text
// would otherwise come from fresh pages on every read).
std::string& spare_text() {
  thread_local std::string text;
  return text;
}

std::string read_design_file(const char* name) {
  std::string text = std::move(spare_text());
  const InputStatus input = data_read(name, kDesignFileCap, text);
  if (input.kind == InputStatus::kCannotOpen) {
    raise_error("can't open input file %s.", name);
  } else if (!input.ok()) {
    // A directory, FIFO or device, a file beyond the cap, a read error: never a partial text.
    raise_error("can't read input file %s: %s.", name, input.reason().c_str());
  }
  return text;
}

// True when the first meaningful line of `text` begins as design lines do: a word (a letter or
// "_" first, then letters, digits, "_", "." or "$") followed by a blank, "=" or the line's
// end. A text without meaningful lines passes.
bool looks_like_design(std::string_view text) {
  const auto word_char = [](char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (!first && ((c >= '0' && c <= '9') || c == '.' || c == '$'));
  };
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    line = line.substr(0, line.find('#'));
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    std::size_t n = 0;
    while (n < line.size() && word_char(line[n], n == 0)) ++n;
    return n > 0 && (n == line.size() || line[n] == ' ' || line[n] == '\t' || line[n] == '\r' ||
                     line[n] == '=');
  }
  return true;
}

// A design's "datapath" symbol names the directories its data files are searched in.
void apply_data_path(Circuit& circuit) {
  char list[sizeof(SymbolEntry::text)];
  if (symtab_has(circuit_symbols(circuit), "datapath", list)) set_data_path(list);
}

// Builds the outline data of every polygon and every segment drawn as one; false after a
// reported error.
bool build_polygon_outlines(Circuit& circuit) {
  return run_trapped(
      [&circuit] {
        for (int n = 1; n <= circuit.component_count; ++n) {
          Component& c = *circuit_component(&circuit, n);
          if (component_effective_type(c) == kPolygon) polygon_outline_build(c);
        }
        return true;
      },
      false);
}

// Reads the file (or `text`) into `circuit`; unless circuit_read is reading, resolves the
// layout. `plan`, when given, receives the parameters to evaluate (see EvaluationPlan).
int load(Circuit* circuit, const char* name, std::string* text, EvaluationPlan* plan) {
  if (!name) name = "";
  EvaluationPlan own;
  if (!plan && !reader_state().read_only) plan = &own;
  const int loaded = run_trapped(
      [&] {
        try {
          if (!circuit) {
            raise_error("Internal: NULL Circuit structure.");
            return 0;
          }
          forget_contents(*circuit);
          LineSource source(text ? std::move(*text) : read_design_file(name));
          if (reader_state().reading_reference && !looks_like_design(source.text())) {
            fail_error(kNotADesignFile, name);
          }
          reader_position() = {name, 0};
          Reader(*circuit, source, plan).read();
          if (!text) spare_text() = source.take_text();
          return 1;
        } catch (const std::bad_alloc&) {
          report_out_of_memory();
          return 0;
        }
      },
      0);
  if (!loaded) return 0;
  remember_design_file(circuit, text ? nullptr : name);
  finish_load(*circuit);
  if (reader_state().read_only) return 1;
  apply_data_path(*circuit);
  const ReferencingFile referencing(name);
  if (!circuit_resolve_layout(circuit, plan)) return 0;
  build_polygon_outlines(*circuit);
  return 1;
}

Circuit* read_file(const char* name, EvaluationPlan* plan) {
  CircuitPtr circuit(circuit_create());
  if (!circuit || !load(circuit.get(), name, nullptr, plan)) return nullptr;
  return circuit.release();
}

}  // namespace

ReaderState& reader_state() noexcept {
  static ReaderState state;
  return state;
}

void reset_reader_state() noexcept { reader_state() = ReaderState{}; }

int circuit_load(Circuit* circuit, const char* name) {
  return load(circuit, name, nullptr, nullptr);
}

int circuit_load_text(Circuit* circuit, const char* name, std::string text) {
  return load(circuit, name, &text, nullptr);
}

Circuit* circuit_read_file(const char* name) { return read_file(name, nullptr); }

namespace {

// Reads the design file `name` (or, when given, `text` under that name) as circuit_read does,
// then applies `assignments`; with `flatten` false as circuit_read_unflattened.
Circuit* read_design(std::string name, std::string* text, std::string_view assignments,
                     bool flatten) {
  CircuitPtr circuit;
  EvaluationPlan plan;
  {
    // Only the file itself is read here; what follows is done once the assignments apply.
    struct ReadOnly {
      int saved = std::exchange(reader_state().read_only, 1);
      ~ReadOnly() { reader_state().read_only = saved; }
    } read_only;
    if (text) {
      circuit.reset(circuit_create());
      if (circuit && !load(circuit.get(), name.c_str(), text, &plan)) circuit.reset();
    } else {
      circuit.reset(read_file(name.c_str(), &plan));
    }
  }
  const std::string_view file = file_name_part(name.c_str());
  if (!text && (file == "beam.$$$" || file == "keltra.tmp")) std::remove(name.c_str());
  if (!circuit) return nullptr;

  if (!apply_command_line(circuit.get(), assignments)) return nullptr;
  apply_data_path(*circuit);
  // The assignments change symbols only: the plan of the file still holds.
  {
    const ReferencingFile referencing(name.c_str());
    if (!circuit_resolve_layout(circuit.get(), &plan)) return nullptr;
  }
  if (!build_polygon_outlines(*circuit)) return nullptr;
  if (!flatten || !circuit_has_references(*circuit)) return circuit.release();

  CircuitPtr flat(circuit_flatten(*circuit));
  if (!flat) return nullptr;
  circuit.reset();
  // The flat copy owns the user tapers from now on: it becomes the layout circuit.
  const int built = run_trapped(
      [&flat] {
        set_layout_circuit(flat.get());
        build_user_function_data(*flat);
        return 1;
      },
      0);
  if (!built) return nullptr;
  return flat.release();
}

// circuit_read, and with `flatten` false circuit_read_unflattened.
Circuit* read_command_line(const char* command_line, bool flatten) {
  std::string_view rest(command_line ? command_line : "");
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  const std::size_t blank = rest.find(' ');
  std::string name(rest.substr(0, blank));
  const std::string_view assignments =
      blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  if (!name.empty() && name.find('.') == std::string::npos) name += ".ind";
  return read_design(std::move(name), nullptr, assignments, flatten);
}

}  // namespace

Circuit* circuit_read(const char* command_line) { return read_command_line(command_line, true); }

Circuit* circuit_read_unflattened(const char* command_line) {
  return read_command_line(command_line, false);
}

Circuit* circuit_read_source(const char* name, const std::string* text,
                             std::string_view assignments, bool flatten) {
  std::string copy;
  if (text) copy = *text;
  return read_design(name ? name : "", text ? &copy : nullptr, assignments, flatten);
}

}  // namespace dibx
