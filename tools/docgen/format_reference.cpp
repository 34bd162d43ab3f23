// Writes the block and key reference of the design file format from the reader's own tables:
// the key tables (design/design_keys.h), the one list of codes (symbols/codes.h) and the
// records' defaults as the reader gives them. docs/design-format.md is a hand-written head
// followed by this text after the marker line.
//
//   dibx_format_reference --write FILE   replaces everything after the marker in FILE
//   dibx_format_reference --check FILE   exit 1 (and a diff hint) when FILE is out of date
//   dibx_format_reference                prints the generated part
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/record_defaults.h"
#include "design/design_keys.h"
#include "materials/material.h"
#include "runtime/file_io.h"
#include "runtime/numbers.h"
#include "symbols/codes.h"

namespace dibx {
namespace {

// Found by exact text in the document and written back as the first generated line. If the wording
// changes here, files holding the old line are refused until they are edited by hand.
constexpr std::string_view kMarker =
    "<!-- Everything below is generated from the reader's key tables by `make docs`. -->";

// Units of the keys that have one, by the key's name (end-point keys without their
// "begin."/"end." part). Lengths are micrometres, angles degrees.
struct Unit {
  const char* key;
  const char* unit;
};
// Searched from the top by exact name; a key that is missing here gets an empty unit column, so a
// new key with a unit needs an entry.
constexpr Unit kUnits[] = {
    {"x", "µm"},
    {"y", "µm"},
    {"z", "µm"},
    {"width", "µm"},
    {"height", "µm"},
    {"arc_radius", "µm"},
    {"simulated_bend_radius", "µm"},
    {"thickness", "µm"},
    {"rfront", "µm"},
    {"rback", "µm"},
    {"tcenter", "µm"},
    {"length", "µm"},
    {"xsize", "µm"},
    {"ysize", "µm"},
    {"zsize", "µm"},
    {"dx", "µm"},
    {"dy", "µm"},
    {"dz", "µm"},
    {"xmin", "µm"},
    {"xmax", "µm"},
    {"ymin", "µm"},
    {"ymax", "µm"},
    {"zmin", "µm"},
    {"zmax", "µm"},
    {"gr_period", "µm"},
    {"monitor_width", "µm"},
    {"monitor_height", "µm"},
    {"monitor_position_y", "µm"},
    {"launch_width", "µm"},
    {"launch_height", "µm"},
    {"launch_length", "µm"},
    {"launch_position", "µm"},
    {"launch_position_y", "µm"},
    {"launch_position_z", "µm"},
    {"fdtd_wavelength", "µm"},
    {"sidewall_angle", "degrees"},
    {"reference_angle", "degrees"},
    {"euler_psi", "degrees"},
    {"arc_iangle", "degrees"},
    {"arc_fangle", "degrees"},
    {"angle", "degrees"},
    {"phi", "degrees"},
    {"theta", "degrees"},
    {"gr_phase", "degrees"},
    {"launch_angle", "degrees"},
    {"launch_theta", "degrees"},
    {"launch_phase", "degrees"},
    {"launch_polarizer_angle", "degrees"},
    {"launch_polarizer_azimuth", "degrees"},
};

const char* unit_of(std::string_view key) {
  for (const Unit& unit : kUnits) {
    // key is a string_view, so this compares the characters and not the pointers.
    if (key == unit.key) return unit.unit;
  }
  return "";
}

// The kind of value a key takes, as a reader of the format sees it.
std::string kind_of(const Key& key) {
  // The switch has no default label, so compilers that warn about unhandled enumerators can point
  // out a new ValueKind. The empty string after it is for a value outside the listed cases.
  switch (key.kind) {
    case ValueKind::kParam:
      return "expression";
    case ValueKind::kCoord:
      return "coordinate";
    case ValueKind::kInt:
      // An integer key with a family of names is shown as a code name; without one it is a plain
      // integer.
      return key.names ? "code name" : "integer";
    case ValueKind::kTaper:
    case ValueKind::kProfile:
      return "code name";
    case ValueKind::kText:
    case ValueKind::kString:
      return "text";
    case ValueKind::kPlainNumber:
      return "number";
  }
  return "";
}

std::string number_text(double value) {
  // Very large magnitudes stand for special values. Thresholds are used instead of equality, so a
  // value slightly off still matches: 1e30 prints as `inf`, -1e30 as `default`, and 2.5 goes on to
  // format_number.
  if (value <= -9e29) return "`default`";
  if (value >= 9e29) return "`inf`";
  return format_number(value);
}

// A field's value as the file would spell it, read through the key's row.
template <class Record>
std::string value_of(const Record& record, const Key& key) {
  // The kind decides which C++ type is read from the record through the key, so a row whose kind
  // does not fit its field would read the wrong bytes. Values that can be typed literally are put
  // in backticks, except plain numbers.
  switch (key.kind) {
    case ValueKind::kParam:
    case ValueKind::kCoord: {
      const Param& p = key_field<Param>(record, key);
      // An expression text wins over the number stored beside it; the number is shown only when
      // the text is empty.
      if (p.text[0] != '\0') return std::string("`") + p.text + "`";
      return number_text(p.value);
    }
    case ValueKind::kInt:
    case ValueKind::kTaper:
    case ValueKind::kProfile: {
      const std::int32_t v = key_field<std::int32_t>(record, key);
      // Scratch space for code_name, kept in this scope until the name has been copied into the
      // returned string.
      char buffer[32];
      const EnumFamily* family = key.names;
      if (family) {
        const char* name = code_name(*family, v, buffer);
        // A code without a name falls through and is printed as its number.
        if (name) return std::string("`") + name + "`";
      }
      return std::to_string(v);
    }
    case ValueKind::kText: {
      // Here the characters lie inside the record itself, so the field's address is the text. The
      // kString case below holds a pointer instead, which may be null and is tested first.
      const char* text = &key_field<char>(record, key);
      return text[0] ? std::string("`") + text + "`" : "empty";
    }
    case ValueKind::kString: {
      const char* text = key_field<char*>(record, key);
      return text && text[0] ? std::string("`") + text + "`" : "empty";
    }
    case ValueKind::kPlainNumber:
      return number_text(key_field<double>(record, key));
  }
  return "";
}

// The names a code-name key accepts (user names as a pattern).
std::string allowed_names(const Key& key) {
  const EnumFamily* family = key.names;
  if (!family) return "";
  std::string out;
  // Names keep the order of the family's table, and aliases are listed with a remark instead of
  // being left out.
  for (int i = 0; i < family->count; ++i) {
    const CodeName& code = family->codes[i];
    if (!out.empty()) out += ", ";
    out += "`";
    out += code.name;
    out += "`";
    if (code.role == CodeRole::kAlias) out += " (another name)";
  }
  // User-defined codes are open-ended, so they appear as one pattern: a prefix `P_` gives `P_N`.
  if (family->user_prefix) {
    out += ", `";
    out += family->user_prefix;
    out += "N`";
  }
  return out;
}

// One line of a reference table, as text. table() puts backticks around key, so a key holding
// several spellings closes and reopens them inside: "a` or `b" prints as two code words.
struct Row {
  std::string key;
  std::string kind;
  std::string def;
  std::string unit;
  std::string values;
};

// Collects the generated Markdown in memory, so that the whole text exists before it is printed,
// compared or written.
class Document {
 public:
  void line(std::string_view text = {}) { out_ << text << '\n'; }
  void table(const std::vector<Row>& rows) {
    // The column order here must match the order in which the loop writes the fields of a Row.
    out_ << "| key | kind | default | unit | values |\n|---|---|---|---|---|\n";
    for (const Row& r : rows) {
      out_ << "| `" << r.key << "` | " << r.kind << " | " << r.def << " | " << r.unit << " | "
           << r.values << " |\n";
    }
    out_ << '\n';
  }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// Builds a table line from a key and a record holding its default. name replaces the printed key
// only; the unit is still looked up by key.name, so a row shown as `begin.x` finds the unit of
// `x`.
template <class Record>
Row row(const Record& record, const Key& key, std::string name = {}) {
  if (name.empty()) name = key.name;
  return {name, kind_of(key), value_of(record, key), unit_of(key.name), allowed_names(key)};
}

// Turns a key table into rows in table order, reading each default from the given record. Keys
// marked Omit::kAlways are left out here and may be merged into another row by add_alternatives.
template <class Record>
std::vector<Row> rows(const Record& record, std::span<const Key> keys) {
  std::vector<Row> out;
  for (const Key& key : keys) {
    if (key.omit == Omit::kAlways) continue;  // alternative spellings, listed with their twin
    out.push_back(row(record, key));
  }
  return out;
}

// Keys the reader accepts as another spelling of a row (Omit::kAlways), as "NAME (also OTHER)".
void add_alternatives(std::vector<Row>& out, std::span<const Key> keys) {
  for (const Key& key : keys) {
    if (key.omit != Omit::kAlways) continue;
    for (Row& r : out) {
      for (const Key& twin : keys) {
        // Two keys are twins when they share an offset, meaning that both set the same field. The
        // twin must be a key that has a row of its own, and r.key must still be its plain name.
        // With `a` and an alternative `b` at one offset, the row's key becomes "a` or `b".
        if (&twin != &key && twin.offset == key.offset && twin.omit != Omit::kAlways &&
            r.key == twin.name) {
          r.key += std::string("` or `") + key.name;
        }
      }
    }
  }
}

// A component of `type` with the defaults its block opens with.
struct DefaultComponent {
  explicit DefaultComponent(int type) {
    // General initialisation first, then the defaults of the type on top of it; the other way
    // round, component_init could undo them.
    component_init(component, type);
    component_type_defaults(component, 1);
  }
  ~DefaultComponent() { component_release(component); }
  // Copying is ruled out because both copies would release the same component in their
  // destructors.
  DefaultComponent(const DefaultComponent&) = delete;
  DefaultComponent& operator=(const DefaultComponent&) = delete;
  Component component{};
};

// Writes the component chapter: first the keys shared by all types with a segment's defaults, then
// a section per type that lists only the shared defaults that differ, followed by the type's own
// keys.
void components(Document& doc) {
  doc.line("## Component blocks");
  doc.line();
  doc.line(
      "A component block opens with its type and its number and closes with `end` and the "
      "type:");
  doc.line();
  doc.line("```");
  // Relies on the type codes from kSegment up to kVacant being consecutive and on each having a
  // name, since a null name could not be turned into a string.
  for (int type = kSegment; type < kVacant; ++type) {
    const char* name = component_type_name(type);
    doc.line(std::string(name) + " N ... end " + name);
  }
  doc.line("```");
  doc.line();
  doc.line(
      "Components are numbered 1, 2, 3 ... in file order. Defaults below are those of a "
      "segment; the type sections give the defaults each type opens with where they differ.");
  doc.line();

  // The baseline for every comparison below; it has to live until the loop over the types is done.
  const DefaultComponent segment(kSegment);
  doc.line("### Keys of every component");
  doc.line();
  doc.table(rows(segment.component, common_keys()));

  doc.line("### End-point keys");
  doc.line();
  doc.line(
      "Each key is written `begin.KEY` or `end.KEY` for one end point, or `KEY` alone for every "
      "end point. A coordinate is a number, an expression or a relative placement (`rel begin "
      "segment N`, `rel end segment N`, an angle form `deg ...`; see the head of this "
      "document). The texts `width`, `height`, `delta` and `alpha` are the design symbols of "
      "those names. `begin` and `end` alone take an attachment (`attach end segment N`).");
  doc.line();
  // One table serves both end points, with the defaults of the segment's begin point.
  doc.table(rows(segment.component.endpoints[kBegin], endpoint_keys()));
  doc.line("### Material keys of the end points");
  doc.line();
  doc.line("Written `KEY` alone; they apply to every end point.");
  doc.line();
  doc.table(rows(segment.component.endpoints[kBegin], shared_endpoint_keys()));

  for (int type = kSegment; type < kVacant; ++type) {
    // A fresh component for each type, released at the end of the pass, so no default carries over
    // from one type to the next.
    const DefaultComponent c(type);
    const char* name = component_type_name(type);
    doc.line(std::string("### `") + name + " N`");
    doc.line();
    // Opening defaults of the common and end-point keys that differ from a segment's.
    std::vector<Row> changed;
    for (const Key& key : common_keys()) {
      // Compares the printed forms, so a difference that would not show in the table is not
      // listed. For the segment type both sides are built alike and nothing is added.
      if (value_of(c.component, key) != value_of(segment.component, key))
        changed.push_back(row(c.component, key));
    }
    for (const Key& key : endpoint_keys()) {
      // The end points are compared separately, each with the same end of the segment, because a
      // type may change only one of them. A difference at both ends gives two rows, `begin.KEY`
      // and `end.KEY`.
      for (int e = kBegin; e <= kEnd; ++e) {
        if (value_of(c.component.endpoints[e], key) ==
            value_of(segment.component.endpoints[e], key))
          continue;
        changed.push_back(row(c.component.endpoints[e], key,
                              std::string(e == kBegin ? "begin." : "end.") + key.name));
      }
    }
    if (type == kTimeMonitor || type == kSimulationRegion) {
      doc.line("Set-up, not structure: it is neither drawn as a guide nor part of the extent.");
      doc.line();
    }
    if (type == kPolygon) {
      doc.line(
          "Its outline: `count K`, then `points` followed by exactly K lines of two numbers "
          "(x z, relative to the begin point, before `xscale`, `zscale` and `angle`), then "
          "one closing line (`end points`).");
      doc.line();
    }
    if (type == kSimulationRegion || type == kCircuitReference) {
      doc.line(
          "`local_symbols` opens a section of `NAME = VALUE` lines, closed by `end "
          "local_symbols`: symbols seen only inside this component (and, for a reference, "
          "inside the referenced design).");
      doc.line();
    }
    if (!changed.empty()) {
      doc.line("Opens with these defaults instead of a segment's:");
      doc.line();
      doc.table(changed);
    }
    // Rows first, alternatives second: add_alternatives extends existing rows, so it would find
    // nothing to extend if called earlier.
    std::vector<Row> own = rows(c.component, component_keys(type));
    add_alternatives(own, component_keys(type));
    if (own.empty()) {
      doc.line("No keys of its own.");
      doc.line();
    } else {
      doc.line("Its own keys:");
      doc.line();
      doc.table(own);
    }
  }
}

// Writes the sections for blocks other than components. Each builds a default record and prints
// its key table, so defaults follow the code, while the explanatory sentences are fixed text to be
// kept in step by hand.
void tables(Document& doc) {
  doc.line("## Other blocks");
  doc.line();
  doc.line("### `pathway N`");
  doc.line();
  doc.line("One component number per line, in the order light passes them; `end pathway`.");
  doc.line();

  Monitor monitor{};
  // Empty braces alone would not be enough here: the init function puts in the defaults to be
  // printed, so it must run before the rows are made.
  monitor_init(monitor);
  doc.line("### `monitor N`");
  doc.line();
  doc.line("A monitor of the beam-propagation solvers along a pathway; `end monitor`.");
  doc.line();
  doc.table(rows(monitor, monitor_keys()));

  LaunchField launch{};
  launch_field_init(launch);
  doc.line("### `launch_field N`");
  doc.line();
  doc.line("A launch field; `end launch_field`.");
  doc.line();
  doc.table(rows(launch, launch_keys()));

  // Both kinds of user function share the same keys, so two records are set up and their defaults
  // are shown in a single table.
  UserFunction taper{};
  UserFunction profile{};
  user_function_init(taper, UserFunctionKind::kTaper);
  user_function_init(profile, UserFunctionKind::kProfile);
  doc.line("### `user_taper N` and `user_profile N`");
  doc.line();
  doc.line(
      "User function N (1 to `MAX_USERFUNCTIONS`), used by a taper `TAPER_USER_N` or a profile "
      "`PROF_USER_N`: a data file (`filename`), an expression (`expression`) or a grating. "
      "Sampled on `xpoints` x `ypoints` x `zpoints` points over the domain. Where a profile's "
      "default differs from a taper's, it follows after `/`. `end user_taper` or `end "
      "user_profile`.");
  doc.line();
  std::vector<Row> functions;
  // The function keys and the grating keys are joined into one table, in that order.
  for (std::span<const Key> keys : {user_function_keys(), grating_keys()}) {
    for (const Key& key : keys) {
      Row r = row(taper, key);
      const std::string other = value_of(profile, key);
      // The profile's default is added only where its text differs: 0 for a taper and 1 for a
      // profile give `0 / 1`, equal values appear once.
      if (other != r.def) r.def += " / " + other;
      functions.push_back(r);
    }
  }
  doc.table(functions);

  // No init call for this record: what the empty braces give is what the table shows as defaults.
  // The layer, electrode, medium and term records below are handled the same way.
  ScanInfo scan{};
  doc.line("### `scan_info N`");
  doc.line();
  doc.line("Scan description 1 or 2; `end scan_info`.");
  doc.line();
  doc.table(rows(scan, scan_keys()));

  Layer layer{};
  doc.line("### `layer_table N` and `layer_taper N`");
  doc.line();
  doc.line(
      "Layers from the bottom up, numbered from 1; each key carries the layer's number "
      "(`height_1`, `index_1`, ...). A `height_K` line opens layer K; the other keys are told "
      "apart by their first letter. `end layer_table` or `end layer_taper`.");
  doc.line();
  doc.table(rows(layer, layer_keys()));

  ElectrodeLayer electrode{};
  doc.line("### `electrode_layer_table`");
  doc.line();
  doc.line(
      "The layers of the electrode utility's cross-section, numbered from 0 (`height_0`, "
      "`epsx_0`, ...), at most 11; `end electrode_layer_table`.");
  doc.line();
  doc.table(rows(electrode, electrode_layer_keys()));

  doc.line("### `index_tensor N`");
  doc.line();
  doc.line(
      "An index tensor, numbered from 0: `index_E` and `alpha_E` for each element E of xx, xy, "
      "xz, yx, yy, yz, zx, zy, zz (expressions, default 0); `end index_tensor`.");
  doc.line();

  Medium medium{};
  DispersionTerm term{};
  doc.line("### `material N`");
  doc.line();
  doc.line(
      "A dispersive or nonlinear material: `name` (text), then the permittivity half opened by "
      "`epsinf` and the permeability half opened by `muinf`, each with the keys below. "
      "`num_dsp K` (dispersion) and `num_nl3 K` (third-order terms) are followed by K terms of "
      "four lines each, in the order of the second table. `end material`.");
  doc.line();
  std::vector<Row> halves = rows(medium, medium_keys());
  // Both halves of a material use one key table, but the opening key differs, so the first row is
  // renamed to show the two. This needs the opening key to stay first in medium_keys(); the inner
  // backticks pair with those that table() adds.
  halves.front().key = "epsinf` or `muinf";
  doc.table(halves);
  doc.table(rows(term, term_keys()));

  doc.line("### `text_block N`");
  doc.line();
  doc.line(
      "Free text kept with the design: `name` (text), then `text` followed by raw lines up to "
      "a line `end text`; `end text_block`.");
  doc.line();
}

// Puts the whole generated part together, marker first, so that appending it to the hand-written
// head restores the line the next run searches for.
std::string generate() {
  Document doc;
  doc.line(kMarker);
  doc.line();
  doc.line("# Block and key reference");
  doc.line();
  doc.line(
      "Kinds: *expression* is a number or an expression over the design's symbols (evaluated "
      "after reading); *coordinate* is an expression or a relative placement; *integer* is "
      "digits or the name of a predefined constant; *code name* is one of the listed names "
      "(or its number); *number* is a plain decimal number; *text* is the rest of the line. "
      "A default `default` means the simulation chooses; `inf` is 1e30.");
  doc.line();
  components(doc);
  tables(doc);
  // Sections end with a blank line; the loop strips these until a single newline remains, so
  // "x\n\n\n" becomes "x\n".
  std::string text = doc.text();
  while (text.ends_with("\n\n")) text.pop_back();
  return text;
}

// The file's text up to and without the marker line; npos when the marker is missing.
std::size_t head_end(const std::string& text) { return text.find(kMarker); }

// Prints, checks or rewrites the reference. The exit status is 0 on success, 1 when the file is
// out of date or cannot be used, and 2 for wrong arguments, so a build step can tell these apart.
int run(int argc, char** argv) {
  const std::string generated = generate();
  if (argc == 1) {
    std::cout << generated;
    return 0;
  }
  if (argc != 3 || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--check") != 0)) {
    std::cerr << "usage: dibx_format_reference [--write|--check FILE]\n";
    return 2;
  }
  std::string text;
  if (!read_input_file(argv[2], kDesignFileCap, text).ok()) {
    std::cerr << "can't read " << argv[2] << "\n";
    return 1;
  }
  const std::size_t end = head_end(text);
  // Without the marker there is no telling where the hand-written part ends, so the file is
  // refused instead of being overwritten.
  if (end == std::string::npos) {
    std::cerr << argv[2] << ": no line \"" << kMarker << "\"\n";
    return 1;
  }
  // The head is kept byte for byte; everything from the marker on is dropped and supplied again by
  // generated, including the marker. Text added by hand below it is therefore lost on --write and
  // reported as a difference by --check.
  const std::string wanted = text.substr(0, end) + generated;
  if (std::strcmp(argv[1], "--check") == 0) {
    if (wanted == text) return 0;
    std::cerr << argv[2]
              << " differs from what the key tables give: run `make docs` and commit it\n";
    return 1;
  }
  // An up-to-date file is not rewritten, which keeps its modification time and spares needless
  // rebuilds.
  if (wanted == text) return 0;
  std::string error;
  if (!replace_file_atomically(argv[2], wanted, &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace dibx

int main(int argc, char** argv) { return dibx::run(argc, argv); }
