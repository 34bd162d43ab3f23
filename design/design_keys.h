// The keys of design-file blocks, shared by the reader and the writer.
//
// Each row names a key, how its value is read, which field of the block's record it fills,
// when the writer leaves it out (because the field holds what the reader gives it by default)
// and when the evaluation pass evaluates it. Rows are in the order the writer prints them.
// The tables drive every walk over record fields: reader, writer, evaluation pass and the
// tests' comparison of designs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "circuit/circuit.h"
#include "symbols/codes.h"

namespace dibx {

enum class ValueKind : std::uint8_t {
  kParam,        // Param: number or expression text
  kInt,          // int32: digits, or a constant name
  kTaper,        // int32: TAPER_USER_n or an integer
  kProfile,      // int32: PROF_USER_n or an integer
  kText,         // char[size]: the trimmed rest of the line, cut at the field
  kPlainNumber,  // double: a decimal number, never an expression
  kCoord,        // Param with its CoordRef: a number, an expression or a reference
  kString,       // char*: an owned copy of the trimmed rest of the line (set_string)
};

enum class Omit : std::uint8_t {
  kNever,     // always written
  kAlways,    // never written (keys the reader accepts as alternatives)
  kZero,      // param with empty text and number 0; int 0; empty text
  kDefault,   // param whose text is "default"
  kEqual,     // param with empty text and number `equal`; int equal to `equal`
  kText,      // param whose text is exactly `text`
  kNegative,  // int below 0
  kFlag,      // int 0; any other value is written as 1
  kSpecial,   // written by the block's own code
};

// When the evaluation pass evaluates a parameter (or coordinate) field that holds a text.
enum class Eval : std::uint8_t {
  kNever,   // not a parameter, or evaluated where it is used (user functions, gratings)
  kAlways,  // every time
  kArc,     // only for segments whose position taper is TAPER_ARC
};

struct Key {
  const char* name;
  ValueKind kind;
  std::uint32_t offset;  // of the field in the block's record
  std::uint32_t size;    // of the field (text fields)
  Omit omit;
  double equal;
  const char* text;
  const EnumFamily* names;  // integers printed by name
  Eval eval;
};

// Elements of an index tensor, in record order (keys index_xx, alpha_xx, ...).
inline constexpr const char* kTensorElements[9] = {"xx", "xy", "xz", "yx", "yy",
                                                   "yz", "zx", "zy", "zz"};

// Component-level keys valid in every component block (offsets into Component).
std::span<const Key> common_keys() noexcept;
// End-point keys that exist for all end points ("x") and per end point ("begin.x", "end.x");
// offsets into EndPoint. x, y and z are coordinates written by the block's own code.
std::span<const Key> endpoint_keys() noexcept;
// End-point keys that exist only for all end points and are written from the begin point.
std::span<const Key> shared_endpoint_keys() noexcept;
// Own keys of a component type (offsets into Component); empty for types without any.
std::span<const Key> component_keys(int type) noexcept;
// Keys of monitor, launch field and user function blocks (offsets into their records). The
// grating keys of user functions are kept apart because the writer prints them only for
// grating functions.
std::span<const Key> monitor_keys() noexcept;
std::span<const Key> launch_keys() noexcept;
std::span<const Key> user_function_keys() noexcept;
std::span<const Key> grating_keys() noexcept;
// Fields of a layer of a layer table (offsets into Layer); files spell them with the layer
// number appended ("height_3").
std::span<const Key> layer_keys() noexcept;
// Fields of a medium of a material (offsets into Medium; the first, the infinite-frequency
// value, is spelt "epsinf" or "muinf" in files) and of one dispersion or nonlinear term
// (offsets into DispersionTerm; files number them: "delta_1", "a_1", "b_1", "c_1").
std::span<const Key> medium_keys() noexcept;
std::span<const Key> term_keys() noexcept;
// Fields of an electrode layer (offsets into ElectrodeLayer): the height first, which the
// reader takes by position; files spell them with the layer number appended ("epsx_0").
std::span<const Key> electrode_layer_keys() noexcept;
// Fields of a scan (offsets into ScanInfo), in the order the writer prints them.
std::span<const Key> scan_keys() noexcept;

// The row of `name` in `table`, or null.
const Key* find_key(std::span<const Key> table, std::string_view name) noexcept;

// Where the value of a component key goes: the component record, or end-point records.
enum class KeyScope : std::uint8_t {
  kRecord,     // a field of Component
  kEveryEnd,   // NAME: the field of every end point
  kBeginOnly,  // "begin.NAME"
  kEndOnly,    // "end.NAME"
};
struct ComponentKey {
  const Key* key;  // null when the name is no key of the type
  KeyScope scope;
};
// The row a line of a component block of `type` names, found with one lookup. Names are
// tried as the type's own keys, then the common keys, then end-point keys ("begin.NAME",
// "end.NAME", or NAME for every end point), then the shared end-point keys (NAME alone).
ComponentKey find_component_key(int type, std::string_view name) noexcept;

// The field a row refers to inside a record.
template <class T, class Record>
T& key_field(Record& record, const Key& key) noexcept {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&record) + key.offset);
}
template <class T, class Record>
const T& key_field(const Record& record, const Key& key) noexcept {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&record) + key.offset);
}

}  // namespace dibx
