/*
 * Finds where a component's parameter was set, for use in error messages. A map from circuit to
 * file name is kept, param_key turns the address of a field into its key, and component_place
 * joins number, type, key and line into one phrase. Line numbers are not stored on loading:
 * line_of reads the file again and scans for the component's block, so the answer reflects the
 * file as it is at that moment.
 */
#include "design/source_place.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "design/design_keys.h"
#include "design/line_reader.h"
#include "runtime/file_io.h"
#include "runtime/files.h"
#include "runtime/text.h"

namespace dibx {
namespace {

// The design file of each circuit read from one.
std::map<const Circuit*, std::string>& design_files() {
  static std::map<const Circuit*, std::string> files;
  return files;
}

// Matches by address: the field a key selects in this very record is compared with the pointer, so
// two fields of equal value are not confused, and a param from another record gives null.
template <class Record>
const Key* key_of(const Record& record, std::span<const Key> keys, const Param* param) {
  for (const Key& key : keys) {
    if ((key.kind == ValueKind::kParam || key.kind == ValueKind::kCoord) &&
        &key_field<Param>(record, key) == param) {
      return &key;
    }
  }
  return nullptr;
}

// The first word of a line and what follows it, blanks around "=" taken away.
std::string_view first_word(std::string_view line, std::string_view& rest) {
  const auto blank = [](char ch) { return is_blank(ch) || ch == '\r' || ch == '\n'; };
  std::size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  std::size_t j = i;
  while (j < line.size() && !blank(line[j]) && line[j] != '=') ++j;
  rest = line.substr(j);
  return line.substr(i, j - i);
}

// The line of `file` that sets `key` in the block of component `number` of type `type` (the
// block's first line when none does); 0 when the file does not hold the block.
int line_of(const std::string& file, const char* type, int number, const std::string& key) {
  std::string text;
  if (!data_read(file.c_str(), kDesignFileCap, text).ok()) return 0;
  LineSource source(std::move(text));
  const std::string header = std::to_string(number);
  // For begin.x this is begin; a key without a dot is kept whole, since find then gives npos.
  const std::string_view wanted = std::string_view(key).substr(0, key.find('.'));
  std::string_view line;
  int n = 0, block = 0, whole = 0;
  while (source.next_physical(line)) {
    ++n;
    std::string_view rest;
    const std::string_view word = first_word(line, rest);
    if (block == 0) {
      std::string_view after;
      if (word == type && first_word(rest, after) == header) block = n;
      continue;
    }
    if (word == "end") {
      std::string_view after;
      // An end line that names something else, such as end points inside a polygon, does not close
      // the block.
      if (first_word(rest, after) == type) break;
    }
    if (!key.empty() && word == key) return n;
    // A line that sets the whole point is held in reserve: for begin.x, a line starting with begin
    // counts unless a later line of the block names begin.x itself.
    if (whole == 0 && key.find('.') != std::string::npos && word == wanted) whole = n;
  }
  return whole != 0 ? whole : block;
}

}  // namespace

void remember_design_file(const Circuit* circuit, const char* name) {
  // The static makes the hook register once, on the first call. Without the hook, a new circuit at
  // the same address would find the old file name.
  static const bool hooked = add_circuit_release_hook(
      [](const Circuit* released) noexcept { design_files().erase(released); });
  (void)hooked;
  if (!circuit) return;
  if (!name || name[0] == '\0') {
    design_files().erase(circuit);
  } else {
    design_files()[circuit] = name;
  }
}

std::string param_key(const Component& c, const Param* param) {
  static constexpr const char* kEnds[2] = {"begin.", "end."};
  static constexpr const char* kAxes[3] = {"x", "y", "z"};
  for (int e = 0; e < std::min(c.endpoint_count, 2); ++e) {
    const EndPoint& point = c.endpoints[e];
    const CoordRef* refs[3] = {&point.x_ref, &point.y_ref, &point.z_ref};
    for (int axis = 0; axis < 3; ++axis) {
      // A placed coordinate keeps its number in the offset of its CoordRef, so that address is
      // compared before the key tables are searched.
      if (&refs[axis]->offset == param) return std::string(kEnds[e]) + kAxes[axis];
    }
    if (const Key* key = key_of(point, endpoint_keys(), param))
      return std::string(kEnds[e]) + key->name;
    if (const Key* key = key_of(point, shared_endpoint_keys(), param)) return key->name;
  }
  const int keyed = c.type == kVacant ? kTimeMonitor : c.type;
  if (const Key* key = key_of(c, component_keys(keyed), param)) return key->name;
  if (const Key* key = key_of(c, common_keys(), param)) return key->name;
  return {};
}

std::string component_place(const Circuit& circuit, int number, const std::string& key) {
  const Component* c = circuit_component(&circuit, number);
  const char* type = c ? component_type_name(c->type) : nullptr;
  std::string place = "  in component " + std::to_string(number);
  if (type) place += std::string(" (") + type + ")";
  if (!key.empty()) place += ", " + key;
  const auto file = design_files().find(&circuit);
  // Without a type name there is no block header to look for, so the file is left out.
  if (type && file != design_files().end()) {
    if (const int line = line_of(file->second, type, number, key); line > 0)
      place += ", " + file->second + " line " + std::to_string(line);
  }
  return place;
}

}  // namespace dibx
