/*
 * Fills a circuit from the lines of a design, one token at a time. Reader keeps the current token
 * in a member that its methods share: symbol assignments are taken first, then the command line
 * that ends them starts a loop that hands each block to the method for its keyword. A block method
 * is entered with the token on the opening line and consumes the lines through the closing one, so
 * the loop can simply read on. Key tables say which field a name sets and how its text is read.
 * Errors do not return, so the code after a check may rely on it.
 */
#include "design/record_reader.h"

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
#include "design/coord_refs.h"
#include "design/design_keys.h"
#include "design/evaluate.h"
#include "design/layout.h"
#include "design/line_reader.h"
#include "design/reader.h"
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

// Blocks that carry no number of their own pass 0, which the message then shows.
[[noreturn]] void premature_end(const char* block, int number) {
  report_parse_error("Premature end of file, %s %d not completed.", block, number);
}

[[noreturn]] void unknown_command(const LineToken& token) {
  report_parse_error("Unknown command \"%s\" ", token.name);
}

// An empty name fails too, since its first character is the terminator. The ranges are plain
// ASCII, so the result does not depend on the locale.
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
  // The kind in the key row decides both the parser and the type the field is accessed as, so a
  // row whose kind does not match its field would overwrite neighbouring members.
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
      // The text arrives as a view, which need not end in a terminator, so a std::string is made
      // first to give set_string a C string.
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

// The next number of `text` after blanks (a stray "\r" counts as one), as "%lf" reads it;
// false when there is none.
bool next_number(std::string_view& text, double& out) noexcept {
  while (!text.empty() && (is_blank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  const char* end = scan_number(text.data(), text.data() + text.size(), out);
  // An end equal to the start means that no number was scanned. Otherwise the scanned part is cut
  // off, so a second call on the same view reads the next number, as the x and z of a polygon
  // point need.
  if (end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

// Reads one design and is then done. Names and values are looked at through the shared token, so
// whatever a method still needs after reading another line has to be copied or decided beforehand.
class Reader {
 public:
  Reader(Circuit& circuit, LineSource& source, EvaluationPlan* plan)
      : circuit_(circuit), source_(source), plan_(plan) {}

  void read() {
    // When blocks follow, this returns with the first command line already in the token, so that
    // one is dispatched before another line is read.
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
      // The inner braces end the batch before the table is asked for height and alpha below.
      SymbolBatch batch(table);
      while (read_token(source_, token_)) {
        if (token_.kind == kCommandLine) {
          blocks = true;
          break;
        }
        // A symbol needs a name that starts with a letter and a value that is not empty; a line
        // such as "2a = 5" stops the read.
        if (!starts_with_letter(token_.name) || token_.value.empty())
          report_parse_error("Invalid symbol name %s", token_.name);
        batch.add(token_.name, read_parameter(token_.value));
      }
    }
    // Both symbols exist after the symbol section, with 0 when the file did not assign them, also
    // in a file that has no blocks.
    for (const char* name : {"height", "alpha"}) {
      if (!symtab_has(table, name, nullptr)) symtab_set_value(table, name, 0.0);
    }
    return blocks;
  }

  // For use inside blocks, where running out of lines is an error. The main loop calls read_token
  // itself because the end of the file is legal there.
  void next(const char* block, int number) {
    if (!read_token(source_, token_)) premature_end(block, number);
  }

  void dispatch() {
    // This view is good only until the next line is read, so component_block is handed the name
    // from the type table instead, which it still needs for messages further on.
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
    // The file has to number its components in the order they appear: the number after the keyword
    // must equal the one just assigned. If two components exist, the next block must say 3; a gap
    // or a repeat is an error.
    const int number = circuit_add_component(circuit_, type);
    if (number == 0) report_parse_error("Maximum component count exceeded.");
    const int found = parse_leading_int(token_.value);
    if (found != number) {
      report_parse_error("Incorrect component number: expecting %d, found %d.", number, found);
    }
    Component& component = *circuit_component(&circuit_, number);
    // Defaults go in before the keys are read, so a key the file leaves out keeps its default and
    // one it gives replaces it.
    component_type_defaults(component, number);
    const bool has_locals = type == kSimulationRegion || type == kCircuitReference;
    int declared_points = 0;
    for (;;) {
      next(word, number);
      // In a segment an assignment named end attaches the end point.
      if (is_end(token_) && (type != kSegment || token_.kind == kCommandLine)) break;
      const std::string_view name = token_.word();
      if (type == kPolygon && name == "count") {
        // The count is only remembered here and has to come before the points: with 0 declared,
        // read_points takes nothing but its closing line.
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
      // The mask follows from the type once the whole block is read, whatever the field held
      // before: type 1 gives 0x1, 2 gives 0x80 and 3 gives 0x400. Other types keep their mask;
      // entry 0 only fills the index.
      if (monitor.type >= 1 && monitor.type <= 3) monitor.monitoroutputmask = kMasks[monitor.type];
    }
    // Noted after the closing line, when the parameters have their final text.
    if (plan_) plan_->add(component, number);
  }

  bool read_component_key(Component& component) {
    const std::string_view name = token_.word();
    // The component's type takes part in the lookup, so the same name can mean different fields,
    // or none, in different types.
    const ComponentKey found = find_component_key(component.type, name);
    if (found.key) {
      // Index of the last end point that a key for all ends sets: a count of 2 gives 1, while 1
      // and 0 both give 0. The clamp keeps the index within the two end points.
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
    // Reached only when the key table has no row of that name. False sends the caller to the
    // unknown command error.
    if (name == "begin" || name == "end") {
      read_attachment(component.endpoints[name == "end" ? kEnd : kBegin], token_.value);
      return true;
    }
    return false;
  }

  void read_endpoints(Component& component, const Key& key, int first, int last) {
    EndPoint* points = component.endpoints;
    if (key.kind == ValueKind::kCoord) {
      // Parsed once and placed at the chosen ends; the first letter of the key's name tells which
      // axis it belongs to.
      const Coordinate c = read_coordinate(token_.value);
      for (int i = first; i <= last; ++i) place_coordinate(points[i], key.name[0], c);
      return;
    }
    // The value is parsed into the first end point, and the field's bytes are then copied to the
    // others, so the ends hold identical contents.
    read_value(points[first], key, token_.value);
    for (int i = first + 1; i <= last; ++i) {
      std::memcpy(&key_field<char>(points[i], key), &key_field<char>(points[first], key),
                  field_size(key));
    }
    // mat_index belongs to mat_name and is looked up again whenever the name is set, so the two
    // stay in step at each end.
    if (std::strcmp(key.name, "mat_name") == 0) {
      for (int i = first; i <= last; ++i)
        points[i].mat_index = circuit_find_material(circuit_, points[i].mat_name);
    }
  }

  // `declared` raw lines of two numbers, then the closing line. The points are kept as they
  // arrive, so a count the file does not back ends at the end of the file.
  void read_points(PolygonPart& polygon, int declared, int number) {
    // A second list replaces the first. Pointer and count are cleared right after the release,
    // because a parse error further down leaves this record in the circuit and it must not refer
    // to freed points.
    free_points(polygon.points);
    polygon.points = nullptr;
    polygon.count = 0;
    std::vector<PointXZ> points;
    std::string_view line;
    for (int i = 0; i < declared; ++i) {
      if (!read_raw_line(source_, line)) premature_end("polygon", number);
      PointXZ p{0.0, 0.0};
      // Anything after the second number on the line is ignored. Infinities and NaN are refused
      // here, so stored coordinates are finite.
      if (!next_number(line, p.x) || !next_number(line, p.z) || !std::isfinite(p.x) ||
          !std::isfinite(p.z)) {
        report_parse_error("Polygon %d point %d needs two finite numbers x z.", number, i + 1);
      }
      points.push_back(p);
    }
    // The closing line is consumed without checking what it says. With a count of 4, five raw
    // lines are read; with 0, just this one.
    if (!read_raw_line(source_, line)) premature_end("polygon", number);
    if (points.empty()) return;
    // The array is allocated at its exact size, and the count is set only after the copy, so it
    // does not exceed the points present.
    polygon.points = alloc_points(static_cast<int>(points.size()));
    if (!polygon.points) fail_out_of_memory();
    std::memcpy(polygon.points, points.data(), points.size() * sizeof(PointXZ));
    polygon.count = static_cast<std::int32_t>(points.size());
  }

  void read_local_symbols(Component& component, const char* word, int number) {
    // The table sits in a different part of the record for each of the two types that may have
    // local symbols.
    LocalSymbolTable* locals = component.type == kSimulationRegion
                                   ? component.region.local_symbols
                                   : component.reference.local_symbols;
    // A component without a table gets an empty handle. That is harmless for a section with no
    // symbols; the first symbol found then reports the lack of memory before anything is added.
    SymbolBatch batch(locals ? local_symbols(*locals) : SymbolTable{nullptr, nullptr});
    for (;;) {
      next(word, number);
      // Any command line closes the section, not only an end line. The component's own keys
      // continue after it.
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
    // The first table wins when both have the name; the second is tried only after a miss and may
    // be empty.
    for (;;) {
      next(block, number);
      if (is_end(token_)) return;
      const Key* key = find_key(keys, token_.name);
      if (!key) key = find_key(more, token_.name);
      if (!key) unknown_command(token_);
      read_value(record, *key, token_.value);
    }
  }

  // Entries are bare component numbers, so the number is the token's name and there is no value.
  // Pathways are stored from index 1, and the slot is reset before use so that nothing of an
  // earlier pathway remains.
  void pathway_block() {
    if (circuit_.pathway_count >= capacity_limits().max_pathways)
      report_parse_error("Maximum number of pathways exceeded");
    const int number = ++circuit_.pathway_count;
    Pathway& pathway = circuit_.pathways[number];
    pathway = Pathway{};
    for (;;) {
      next("pathway", number);
      if (is_end(token_)) return;
      // Tested after the end line and before the write, so a pathway of exactly kPathwayComponents
      // entries is accepted and one more is refused.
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
    // Launch fields, like monitors and pathways, count from 1: the counter is raised first and its
    // new value is the index.
    const int number = ++circuit_.launch_count;
    LaunchField& launch = circuit_.launch_fields[number];
    launch_field_init(launch);
    keyed_block(launch, launch_keys(), {}, "launch field", number);
  }

  void user_taper_block() { user_function_block(circuit_.user_tapers); }
  void user_profile_block() { user_function_block(circuit_.user_profiles); }

  // The number on the opening line picks the record, so functions may come in any order and with
  // gaps. The record is not reset here: a second block with the same number changes only the keys
  // it gives.
  void user_function_block(UserFunction* functions) {
    const int number = parse_leading_int(token_.value);
    if (number > capacity_limits().max_user_functions) {
      report_parse_error("Too many user functions.");
    }
    // Both bounds have to hold before the number is used as an index: function 1 is element 0.
    if (number < 1) report_parse_error("User function number %d out of range.", number);
    keyed_block(functions[number - 1], user_function_keys(), grating_keys(), "user_function", 0);
  }

  void scan_block() {
    const int number = parse_leading_int(token_.value);
    // There are two scans, stored as elements 0 and 1, and the number is checked before it becomes
    // an index.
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
    // The table just added is the last one, at index count - 1. That index, counted from 0, is
    // also what the error messages show.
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
      // The count is raised first and the layer stored under its new value, so a count of 2 makes
      // this layer 3. The limit itself is refused: with a limit of 10, layer 9 is the last that
      // fits.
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
        // The search does not stop at a hit, so of two rows with the same first letter the later
        // one would be used. The height row is left out because it opens a layer.
        for (const Key& key : keys.subspan(1)) {
          if (key.name[0] == token_.name[0]) found = &key;
        }
        // The line that closes a layer stays in the token: it is either the end of the block or
        // the height of the next layer, which the outer loop reads without fetching another line.
        if (!found) break;
        read_value(layer, *found, token_.value);
      }
      if (is_end(token_)) return;
    }
  }

  void electrode_block() {
    // The new table is made before the old one is deleted, so a failed allocation leaves the
    // circuit's table intact. The circuit owns the new one from the assignment on, and a second
    // block replaces the first.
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
      // Here the count is also the index of the layer being read, from 0, and rises only when that
      // layer is complete. So all kElectrodeLayers slots can be used, and the first height
      // expected is height_0.
      if (table->count >= kElectrodeLayers)
        report_parse_error("Maximum number of electrode layers exceeded");
      if (token_.kind != kAssignment)
        report_parse_error("Expecting height_%d in elayer_table 0", table->count);
      ElectrodeLayer& layer = table->layers[table->count];
      read_value(layer, keys.front(), token_.value);
      for (;;) {
        next(block, 0);
        std::string_view name = token_.word();
        // A name such as "abc_3" is looked up as "abc"; the number is not compared with the
        // current layer. Without an underscore, find gives npos and substr keeps the whole name.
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
    // Tensors are stored from index 0, unlike pathways and monitors: the old count is the index
    // and then rises.
    IndexTensor& tensor = circuit_.index_tensors[circuit_.index_tensor_count++];
    tensor = IndexTensor{};
    for (;;) {
      next("index_tensor", 0);
      if (is_end(token_)) return;
      const std::string_view name = token_.word();
      // Both prefixes are six characters long, which is why the element name below is taken from
      // position 6 in either case.
      Param* part = name.starts_with("index_")   ? tensor.index
                    : name.starts_with("alpha_") ? tensor.alpha
                                                 : nullptr;
      if (!part) continue;  // other keys are ignored here
      // A suffix that matches none of the nine element names changes nothing and raises no error.
      for (int e = 0; e < 9; ++e) {
        if (name.substr(6) == kTensorElements[e]) part[e] = read_parameter(token_.value);
      }
    }
  }

  // Materials.

  void material_block() {
    // The list is created with the first material, so a design without materials has none.
    if (!circuit_.materials) {
      circuit_.materials = material_list_create(capacity_limits().material_reserve);
      if (!circuit_.materials) fail_out_of_memory();
    }
    Material* material = material_list_append(circuit_.materials);
    if (!material) fail_out_of_memory();
    const int number = material_list_count(circuit_.materials);
    // A reference to the shared reader state, not a copy: the half chosen here outlives the block.
    // Keys that come before any epsinf or muinf go to the half chosen last.
    int& medium_kind = reader_state().medium;
    for (;;) {
      next("material", number);
      if (is_end(token_)) return;
      const std::string_view key = token_.word();
      if (key == "name") {
        // The buffer holds the longest line plus a terminator, and gives material_set_name a C
        // string.
        char name[kMaxLineLength + 1];
        copy_field(name, read_text(token_.value));
        if (!material_set_name(*material, name)) fail_out_of_memory();
        continue;
      }
      // The half has to be switched before the medium is picked below, so that epsinf or muinf
      // itself lands in the half it names.
      if (key == "epsinf") medium_kind = ND_EPS;
      if (key == "muinf") medium_kind = ND_MU;
      Medium& medium = medium_kind == ND_MU ? material->mu : material->eps;
      if (key == "epsinf" || key == "muinf") {
        // The first row of the table serves both names, since the two halves have the same type;
        // the lookup for other keys therefore skips it.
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
    // The list grows with the lines read instead of being sized from the count, so a huge count
    // runs into the end of the file rather than a huge allocation. A count of 0 or less reads no
    // lines.
    std::vector<DispersionTerm> terms;
    for (int i = 0; i < count; ++i) {
      DispersionTerm term{};
      for (const Key& key : term_keys()) {
        // Lines are matched to fields by position. With four keys a term, a count of 2 takes the
        // next eight lines.
        next("material", number);
        read_value(term, key, token_.value);
      }
      terms.push_back(term);
    }
    return terms;
  }

  // Text blocks.

  void text_block() {
    // Used in messages only: one more than the text blocks already held, or 1 while the circuit
    // has no list.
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
        // The line of the name is kept with the block; it stays 0 when the block has no name.
        line = reader_position().line;
      } else if (key == "text") {
        // The body is appended, so several text sections in one block are joined in order.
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
      // The CR LF comes off before the comparison, so the closing line is recognised with either
      // line ending, and also without one at the end of the file.
      const bool crlf = line.ends_with("\r\n");
      if (crlf) line.remove_suffix(2);
      std::string_view bare = line;
      if (bare.ends_with('\n')) bare.remove_suffix(1);
      // The whole line has to match: "end text" with a blank before or after it is ordinary text.
      if (bare == "end text" || bare == "\tend text") return;
      text.append(line);
      // Only the removed CR LF needs its newline back: "abc\r\n" was cut to "abc" and becomes
      // "abc\n", while "abc\n" was appended with its own.
      if (crlf) text.push_back('\n');
    }
  }

  Circuit& circuit_;
  LineSource& source_;
  // May be null, in which case component parameters are read but not noted.
  EvaluationPlan* plan_;
  // The current line, overwritten by the next read; names and values taken from it as views do not
  // outlast that.
  LineToken token_{};
};

}  // namespace

// The Reader lives for this one call and holds the circuit and source by reference, so both stay
// with the caller.
void read_records(Circuit& circuit, LineSource& source, EvaluationPlan* plan) {
  Reader(circuit, source, plan).read();
}

}  // namespace dibx
