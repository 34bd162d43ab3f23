/*
 * Writes a circuit out as design text. The writers append to one Out buffer while write_design
 * walks the circuit in a fixed order, from symbols, tensors and layers to components, monitors and
 * text blocks. Many records are driven by key tables: omitted decides whether a key deserves a
 * line and write_field prints it by kind, while coordinates, layers and polygon points have their
 * own code. circuit_write adds the error trap and replaces the file only after the text is
 * complete.
 */
#include "design/writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "circuit/text_blocks.h"
#include "design/coord_refs.h"
#include "design/design_keys.h"
#include "design/evaluate.h"
#include "design/layout.h"
#include "fdtd/time_monitor.h"
#include "materials/material_list.h"
#include "runtime/error.h"
#include "runtime/file_io.h"
#include "runtime/numbers.h"
#include "symbols/codes.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

// Collects the design text in memory; nothing reaches a file from here, so an unfinished text can
// simply be dropped.
class Out {
 public:
  void put(std::string_view text) { text_.append(text); }
  void format(const char* format, ...) DIBX_PRINTF(2, 3) {
    char buffer[kMessageSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would need, so it is limited to what the buffer
    // holds without its closing zero; a negative result adds nothing.
    if (n > 0) put({buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1)});
  }
  // "%.10lg", independent of the process locale.
  void number(double value) {
    char buffer[64];
    put(format_number(buffer, sizeof buffer, value));
  }
  // A parameter's text, or its number when the text is empty.
  void value(const Param& param) {
    if (param.text[0] != '\0') {
      put(param.text);
    } else {
      number(param.value);
    }
  }
  void label(std::string_view prefix, std::string_view key) {
    put("\t");
    put(prefix);
    put(key);
    put(" = ");
  }
  void param_line(std::string_view label_text, const Param& param) {
    put(label_text);
    value(param);
    put("\n");
  }
  // "\t%s = %s\n" unless the text is empty.
  void text_key(const char* key, const char* text) {
    if (!text || text[0] == '\0') return;
    label("", key);
    put(text);
    put("\n");
  }
  std::string& text() noexcept { return text_; }

 private:
  std::string text_;
};

// A text makes this false, even the text 0, so an expression is kept whatever it evaluates to.
bool is_zero(const Param& p) noexcept { return p.text[0] == '\0' && p.value == 0.0; }
bool text_is(const Param& p, const char* text) noexcept { return std::strcmp(p.text, text) == 0; }

// Tells whether a key's line can be left out because the field holds what its omission rule names.
// kNever and kAlways settle it for every kind, and kSpecial reports omitted so that the ordinary
// path skips rows which write_own_keys judges itself. For parameter and integer fields, a rule
// that does not fit the kind gives false, so the line is written rather than lost.
template <class Record>
bool omitted(const Record& record, const Key& key) noexcept {
  if (key.omit == Omit::kNever) return false;
  if (key.omit == Omit::kAlways || key.omit == Omit::kSpecial) return true;
  switch (key.kind) {
    case ValueKind::kParam:
    case ValueKind::kCoord: {
      const Param& p = key_field<Param>(record, key);
      switch (key.omit) {
        case Omit::kZero:
          return is_zero(p);
        case Omit::kDefault:
          return text_is(p, "default");
        case Omit::kEqual:
          // With equal at 1, an empty text with the number 1 is left out, while the text 1 is
          // written.
          return p.text[0] == '\0' && p.value == key.equal;
        case Omit::kText:
          return text_is(p, key.text);
        default:
          return false;
      }
    }
    case ValueKind::kText:
      // The field is a character array and key_field gives its first character, so a zero there
      // means an empty text.
      return key_field<char>(record, key) == '\0';
    case ValueKind::kString: {
      const char* text = key_field<char*>(record, key);
      return !text || text[0] == '\0';
    }
    case ValueKind::kPlainNumber:
      return false;
    default: {
      const std::int32_t v = key_field<std::int32_t>(record, key);
      switch (key.omit) {
        case Omit::kZero:
        case Omit::kFlag:
          return v == 0;
        case Omit::kEqual:
          return v == key.equal;
        case Omit::kNegative:
          return v < 0;
        default:
          return false;
      }
    }
  }
}

// The value of the key's field.
template <class Record>
void write_field(Out& out, const Record& record, const Key& key) {
  switch (key.kind) {
    case ValueKind::kParam:
    case ValueKind::kCoord:
      out.value(key_field<Param>(record, key));
      break;
    case ValueKind::kText:
      out.put(&key_field<char>(record, key));
      break;
    case ValueKind::kString:
      out.put(key_field<char*>(record, key));
      break;
    case ValueKind::kPlainNumber:
      out.number(key_field<double>(record, key));
      break;
    default: {
      // A flag is written as 1 whatever its stored value: a field of 4 comes out as 1. write_key
      // has already left out a flag of 0.
      const std::int32_t v = key.omit == Omit::kFlag ? 1 : key_field<std::int32_t>(record, key);
      if (key.names) {
        char buffer[32];
        out.put(enum_name(*key.names, v, buffer));
      } else {
        out.format("%d", v);
      }
    }
  }
}

// The key's line, whatever the omission rule says.
template <class Record>
void write_value(Out& out, const Record& record, const Key& key, std::string_view prefix = {}) {
  out.label(prefix, key.name);
  write_field(out, record, key);
  out.put("\n");
}

// "\t<name>_<number> = <value>\n" for every key: the rows of numbered records.
template <class Record>
void write_numbered(Out& out, const Record& record, std::span<const Key> keys, int number) {
  // The omission rules are not consulted here. A key named index with number 2 gets the label
  // index_2.
  for (const Key& key : keys) {
    out.format("\t%s_%d = ", key.name, number);
    write_field(out, record, key);
    out.put("\n");
  }
}

template <class Record>
void write_key(Out& out, const Record& record, const Key& key, std::string_view prefix = {}) {
  if (!omitted(record, key)) write_value(out, record, key, prefix);
}

// Rows written by rule of the component itself: arc parameters by the arc type, the
// time-output mask of extended monitors.
bool special_written(const Component& component, const Key& key) noexcept {
  const std::string_view name(key.name);
  if (component.type == kSegment) {
    const int arc = component.segment.arc_type;
    // ARC_FREE writes all three arc values; the other types tested here write only their own, so
    // ARC_RADIUS gives the radius and neither angle.
    if (name == "arc_radius") return arc == ARC_FREE || arc == ARC_RADIUS;
    if (name == "arc_iangle") return arc == ARC_FREE || arc == ARC_IANGLE;
    if (name == "arc_fangle") return arc == ARC_FREE || arc == ARC_FANGLE;
  }
  if (component.type == kTimeMonitor && name == "monitoroutputmask") {
    const TimeMonitorPart& t = component.time_monitor;
    // Masks 0 and 1 are left out even for an extended monitor; a mask of 2 is written.
    return t.type == TIMEMON_EXTENDED && t.monitoroutputmask != 0 && t.monitoroutputmask != 1;
  }
  return false;
}

void write_own_keys(Out& out, const Component& component) {
  for (const Key& key : component_keys(component.type)) {
    // omitted answers true for kSpecial, so sending these keys through write_key would drop them
    // in every case.
    if (key.omit == Omit::kSpecial) {
      if (special_written(component, key)) write_value(out, component, key);
    } else {
      write_key(out, component, key);
    }
  }
}

void write_reference(Out& out, const Circuit& circuit, std::string_view prefix, char axis,
                     const CoordRef& ref) {
  out.label(prefix, {&axis, 1});
  out.value(ref.offset);
  out.put(reference_words(circuit, ref));
}

// Writes one end point under its begin. or end. prefix. The three coordinates are handled by hand,
// as each may be absolute or placed relative to something; the remaining end point keys follow
// from the table.
void write_point(Out& out, const Circuit& circuit, const EndPoint& point, int which, bool polygon) {
  const std::string_view prefix = which == kBegin ? "begin." : "end.";
  const struct {
    char axis;
    const Param& value;
    const CoordRef& ref;
  } coords[] = {
      {'x', point.x, point.x_ref}, {'y', point.y, point.y_ref}, {'z', point.z, point.z_ref}};
  for (const auto& c : coords) {
    if (c.ref.kind != kCoordAbsolute) {
      write_reference(out, circuit, prefix, c.axis, c.ref);
      continue;
    }
    // y only when set; x and z always, except for polygons where 0 is left out.
    const bool skip = (c.axis == 'y' || (polygon && which == kBegin)) && is_zero(c.value);
    // A polygon with begin.x at 0 gets no line for it, while its end.x of 0, or a segment's
    // begin.x of 0, is written. Placed coordinates were handled above and are not skipped.
    if (skip) continue;
    out.label(prefix, {&c.axis, 1});
    out.value(c.value);
    out.put("\n");
  }
  for (const Key& key : endpoint_keys()) {
    if (key.kind != ValueKind::kCoord) write_key(out, point, key, prefix);
  }
}

void write_endpoints(Out& out, const Circuit& circuit, const Component& component, bool polygon) {
  if (component.endpoint_count < 1) return;
  write_point(out, circuit, component.endpoints[kBegin], kBegin, polygon);
  if (component.endpoint_count >= 2)
    write_point(out, circuit, component.endpoints[kEnd], kEnd, polygon);
  // Keys shared by both ends are read from the begin point and written once, without a prefix. A
  // component with no end points has returned before this read.
  for (const Key& key : shared_endpoint_keys()) write_key(out, component.endpoints[kBegin], key);
}

// A symbol's text, or its number when the text is empty.
void write_symbol_value(Out& out, const SymbolEntry& e) {
  if (e.text[0] != '\0') {
    out.put(e.text);
  } else {
    out.number(e.value);
  }
}

void write_local_symbols(Out& out, const LocalSymbolTable* table) {
  // An empty table leaves no block at all, rather than an empty one.
  if (!table || table->count < 1 || !table->entries) return;
  out.put("\tlocal_symbols\n");
  for (int i = 0; i < table->count; ++i) {
    const SymbolEntry& e = table->entries[i];
    out.format("\t\t%s = ", e.name);
    write_symbol_value(out, e);
    out.put("\n");
  }
  out.put("\tend local_symbols\n");
}

// Writes one component block: common keys first, then own keys, end points and local symbols in an
// order that depends on the type. The circuit is not const because a time monitor's type is
// refreshed here.
void write_component(Out& out, Circuit& circuit, int number) {
  Component& c = *circuit_component(&circuit, number);
  // A vacant slot writes nothing, but the loop in write_design still counts it, so later
  // components keep their numbers.
  if (c.type == kVacant) return;
  const char* header = component_type_name(c.type);
  if (!header) {
    raise_error("Internal: Unknown component type=%d", c.type);
    return;
  }
  out.format("\n%s %d\n", header, number);
  for (const Key& key : common_keys()) write_key(out, c, key);
  // The type is known here (component_type_name named it).
  switch (static_cast<ComponentType>(c.type)) {
    case kPolygon: {
      const PolygonPart& p = c.polygon;
      // Null points are written as count 0 with an empty points block, whatever the stored count
      // says.
      const int count = p.points ? p.count : 0;
      out.format("\tcount = %d\n\tpoints =\n", count);
      for (int i = 0; i < count; ++i) {
        out.put("\t\t");
        out.number(p.points[i].x);
        out.put(" ");
        out.number(p.points[i].z);
        out.put("\n");
      }
      out.put("\tend points\n");
      write_own_keys(out, c);
      write_endpoints(out, circuit, c, true);
      break;
    }
    case kTimeMonitor:
      // The classification is stored before the monitor's own keys are written, since
      // special_written looks at the type to decide on the output mask. Writing a design can
      // therefore change the circuit.
      c.time_monitor.type = classify_time_monitor(&circuit, c, -1, -1, -1, 1);
      write_own_keys(out, c);
      write_endpoints(out, circuit, c, false);
      break;
    case kSimulationRegion:
      write_endpoints(out, circuit, c, false);
      write_local_symbols(out, c.region.local_symbols);
      break;
    case kCircuitReference:
      write_endpoints(out, circuit, c, false);
      write_own_keys(out, c);
      write_local_symbols(out, c.reference.local_symbols);
      break;
    case kSegment:
    case kLens:
    case kMark:
    case kVacant:
      write_own_keys(out, c);
      write_endpoints(out, circuit, c, false);
      break;
  }
  out.format("end %s\n", header);
}

// Writes layer tables or, with tapers set, layer tapers. Tables are numbered from 0 but layers
// from 1, and entry 0 of the layers array is not written.
void write_layers(Out& out, const LayerTable* tables, int count, bool tapers, bool tensors) {
  for (int t = 0; t < count; ++t) {
    const LayerTable& table = tables[t];
    out.format(tapers ? "\nlayer_taper %d\n" : "\nlayer_table %d\n", t);
    // One layer with an alpha makes the whole table show its alpha lines: alphas of 0, 0 and 0.2
    // give three lines. For tapers the neutral value is the text TAPER_NONE instead of zero.
    bool alphas = false;
    for (int k = 1; k <= table.layer_count; ++k) {
      const Param& alpha = table.layers[k].alpha;
      alphas = alphas || (tapers ? !text_is(alpha, "TAPER_NONE") : !is_zero(alpha));
    }
    for (int k = 1; k <= table.layer_count; ++k) {
      const Layer& layer = table.layers[k];
      out.format("\theight_%d = ", k);
      out.value(layer.height);
      out.format("\n\t index_%d = ", k);
      out.value(layer.index);
      out.put("\n");
      if (alphas) {
        out.format("\t alpha_%d = ", k);
        out.value(layer.alpha);
        out.put("\n");
      }
      if (!tapers && tensors) out.format("\ttensor_%d = %d\n", k, layer.tensor);
    }
    out.put(tapers ? "end layer_taper\n" : "end layer_table\n");
  }
  if (count > 0) out.put("\n");
}

void write_terms(Out& out, const char* count_key, const DispersionTerm* terms, int count) {
  if (count <= 0 || !terms) return;
  out.format("\t%s = %d\n", count_key, count);
  // The array starts at 0 while the written numbers start at 1, so terms[0] gives the rows ending
  // in _1.
  for (int i = 1; i <= count; ++i) write_numbered(out, terms[i - 1], term_keys(), i);
}

void write_medium(Out& out, const Medium& medium, bool permeability) {
  // A permeability with no terms, zero chi2 and chi3 and the plain number 1 is left out whole.
  // Giving that 1 as a text is enough to have it written.
  if (permeability && medium.num_nl3 == 0 && medium.num_dsp == 0 && is_zero(medium.chi2) &&
      is_zero(medium.chi3) && medium.inf.text[0] == '\0' && medium.inf.value == 1.0) {
    return;
  }
  out.param_line(permeability ? "\tmuinf = " : "\tepsinf = ", medium.inf);
  write_terms(out, "num_dsp", medium.dsp, medium.num_dsp);
  // The table's first key is passed over; inf has its own line above, whose label differs between
  // eps and mu.
  for (const Key& key : medium_keys().subspan(1)) write_key(out, medium, key);
  write_terms(out, "num_nl3", medium.nl3, medium.num_nl3);
}

void write_user_function(Out& out, const UserFunction& f, int number, bool taper) {
  const char* kind = taper ? "taper" : "profile";
  out.format("\nuser_%s %d\n", kind, number);
  char buffer[32];
  out.format("\ttype = %s\n", enum_name(kUserFunctionNames, f.type, buffer));
  constexpr int kDataFile = 1, kExpression = 2, kGrating = 3;
  if (f.type == kDataFile || f.type == kExpression) {
    out.format("\t%s = %s\n", f.type == kDataFile ? "filename" : "expression", f.source);
  }
  if (f.type == kExpression) {
    // The default range runs from 0 to 1 for tapers; for profiles, x and y start at -1 while z
    // still starts at 0.
    const double low = taper ? 0.0 : -1.0;
    const struct {
      const char* axis;
      const Param& points;
      double min, max, default_min;
    } axes[] = {{"x", f.xpoints, f.xmin, f.xmax, low},
                {"y", f.ypoints, f.ymin, f.ymax, low},
                {"z", f.zpoints, f.zmin, f.zmax, 0.0}};
    for (const auto& a : axes) {
      // The default of 101 samples is left out. The number is rounded first, so 100.6 counts as
      // 101; a text is written even if it evaluates to 101.
      if (a.points.text[0] != '\0' || round_half_away(a.points.value) != 101) {
        out.format("\t%spoints = ", a.axis);
        out.value(a.points);
        out.put("\n");
      }
      // Both limits are written when either differs: a taper with xmin 0 and xmax 2 gets an xmin
      // line as well.
      if (a.min != a.default_min || a.max != 1.0) {
        out.format("\t%smin = ", a.axis);
        out.number(a.min);
        out.format("\n\t%smax = ", a.axis);
        out.number(a.max);
        out.put("\n");
      }
    }
  }
  if (f.type == kGrating) {
    for (const Key& key : grating_keys()) write_key(out, f, key);
  }
  out.format("end user_%s\n", kind);
}

void write_scans(Out& out, const Circuit& circuit) {
  bool any = false;
  for (int n = 1; n <= 2; ++n) {
    const ScanInfo& s = circuit.scan_info[n - 1];
    // A slot without a variable is skipped but keeps its number, so a lone second scan is written
    // as scan_info 2.
    if (!s.variable) continue;
    any = true;
    out.format("\nscan_info %d\n", n);
    for (const Key& key : scan_keys()) {
      // Texts are left out when empty; the numbers are always written.
      if (key.kind == ValueKind::kPlainNumber || !omitted(s, key)) write_value(out, s, key);
    }
    out.put("end scan_info\n");
  }
  if (any) out.put("\n");
}

// Writes the whole design in one pass. Pathways, monitors and launch fields are stored from index
// 1 and written with that same number, while tensors and layer tables start at 0.
void write_design(Out& out, Circuit& circuit) {
  out.put("\n");
  for (int i = 0; i < circuit.symbol_count; ++i) {
    const SymbolEntry& e = circuit.symbols[i];
    out.format("%s = ", e.name);
    write_symbol_value(out, e);
    out.put("\n");
  }
  out.put("\n");

  for (int t = 0; t < circuit.index_tensor_count; ++t) {
    const IndexTensor& tensor = circuit.index_tensors[t];
    out.format("\nindex_tensor %d\n", t);
    for (int e = 0; e < 9; ++e) {
      for (const auto& [part, param] :
           {std::pair{"index", &tensor.index[e]}, std::pair{"alpha", &tensor.alpha[e]}}) {
        if (is_zero(*param)) continue;
        out.format("\t%s_%s = ", part, kTensorElements[e]);
        out.value(*param);
        out.put("\n");
      }
    }
    out.put("end index_tensor\n");
  }
  if (circuit.index_tensor_count > 0) out.put("\n");

  const bool tensors = circuit.index_tensor_count > 0;
  write_layers(out, circuit.layer_tables, circuit.layer_table_count, false, tensors);
  write_layers(out, circuit.layer_tapers, circuit.layer_taper_count, true, tensors);

  if (const ElectrodeLayerTable* table = circuit.electrode_layers) {
    out.put("\nelectrode_layer_table 0\n");
    // Stops at the stored count or at kElectrodeLayers, whichever is smaller, so a larger count
    // cannot carry the loop past that limit.
    for (int k = 0; k < table->count && k < kElectrodeLayers; ++k) {
      write_numbered(out, table->layers[k], electrode_layer_keys(), k);
    }
    out.put("end electrode_layer_table\n\n");
  }

  if (circuit.materials) {
    const int count = material_list_count(circuit.materials);
    for (int n = 1; n <= count; ++n) {
      const Material& m = *material_list_get(circuit.materials, n);
      out.format("\nmaterial %d\n", n);
      out.text_key("name", m.name);
      write_medium(out, m.eps, false);
      write_medium(out, m.mu, true);
      out.put("end material\n");
    }
    out.put("\n");
  }

  const int functions = capacity_limits().max_user_functions;
  for (const auto& [records, taper] :
       {std::pair{circuit.user_tapers, true}, std::pair{circuit.user_profiles, false}}) {
    bool any = false;
    for (int n = 1; n <= functions; ++n) {
      // Unused slots leave gaps in the numbering, so the used ones keep the number of their slot
      // plus 1.
      if (records[n - 1].type == 0) continue;
      write_user_function(out, records[n - 1], n, taper);
      any = true;
    }
    if (any) out.put("\n");
  }

  write_scans(out, circuit);

  for (int i = 1; i <= circuit.component_count; ++i) write_component(out, circuit, i);

  out.put("\n");
  for (int n = 1; n <= circuit.pathway_count; ++n) {
    const Pathway& p = circuit.pathways[n];
    out.format("\npathway %d\n", n);
    for (int k = 0; k < p.count && k < kPathwayComponents; ++k)
      out.format("\t%d\n", p.components[k]);
    out.put("end pathway\n");
  }
  out.put("\n");
  for (int n = 1; n <= circuit.monitor_count; ++n) {
    out.format("\nmonitor %d\n", n);
    for (const Key& key : monitor_keys()) write_key(out, circuit.monitors[n], key);
    out.put("end monitor\n");
  }
  out.put("\n");
  for (int n = 1; n <= circuit.launch_count; ++n) {
    out.format("\nlaunch_field %d\n", n);
    for (const Key& key : launch_keys()) write_key(out, circuit.launch_fields[n], key);
    out.put("end launch_field\n");
  }
  out.put("\n");

  if (circuit.text_blocks) {
    int n = 0;
    // Blocks are numbered from 1 in the order of the list.
    for (const TextBlock& block : circuit.text_blocks->blocks) {
      out.format("\ntext_block %d\n", ++n);
      out.text_key("name", block.name.c_str());
      out.put("\ttext =\n");
      out.put(block.text);
      // A body must end its last line, or the closing line would join it.
      if (!block.text.empty() && block.text.back() != '\n') out.put("\n");
      out.put("\tend text\nend text_block\n");
    }
    out.put("\n");
  }
}

}  // namespace

std::string circuit_write_text(Circuit& circuit) {
  Out out;
  write_design(out, circuit);
  // text() returns a reference, so a plain return would copy the whole design; the move takes the
  // buffer from out, which ends here anyway.
  return std::move(out.text());
}

// Returns 1 once the file has been replaced and 0 after an error, including one that unwinds to
// run_trapped, whose fallback value is 0. With resolve_first set, the layout is resolved before
// writing, and a failure there ends the call with the file untouched.
int circuit_write(Circuit* circuit, const char* file_name, int resolve_first) {
  return run_trapped(
      [&] {
        if (!circuit) {
          raise_error("Internal: NULL Circuit structure.");
          return 0;
        }
        if (resolve_first && !circuit_resolve_layout(circuit)) return 0;
        if (!file_name) {
          raise_error("Can't open output file");
          return 0;
        }
        // The whole design is produced first and then replaces the file in one step: an
        // error on the way, a full disk or a killed process leaves the old file as it was
        // (so a design can also be written back over the file it was read from).
        Out out;
        // Running out of memory while the text grows becomes a reported error here; the output
        // file has not been opened yet.
        try {
          write_design(out, *circuit);
        } catch (const std::bad_alloc&) {
          report_out_of_memory();
          return 0;
        }
        std::string error;
        const ReplaceStatus written = replace_file_atomically(file_name, out.text(), &error);
        // A file that cannot be created and one that fails later give different messages; only the
        // second carries the reason.
        if (written.kind == ReplaceStatus::kCannotCreate) {
          raise_error("Can't open output file");
          return 0;
        }
        if (!written) {
          raise_error("Can't write output file %s", error.c_str());
          return 0;
        }
        return 1;
      },
      0);
}

int circuit_write_file(Circuit* circuit, const char* file_name) {
  return circuit_write(circuit, file_name, 0);
}

}  // namespace dibx
