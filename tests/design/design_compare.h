// Field-by-field comparison of two designs, for round trips through design files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "circuit/text_blocks.h"
#include "design/design_keys.h"
#include "materials/material_list.h"

namespace dibx::test {

// The text, and the number when there is no text (an expression's value is only what the
// evaluation pass last gave it).
inline void expect_same_param(const Param& a, const Param& b, const std::string& what) {
  EXPECT_STREQ(a.text, b.text) << what;
  // Two parameters with the text "w/2" match even if one holds 0 and the other 1; without text,
  // the same two values would differ. Numbers are compared exactly, with no tolerance.
  if (a.text[0] == '\0') {
    EXPECT_EQ(a.value, b.value) << what;
  }
}

// Every field that a key of `keys` names.
template <class Record>
void expect_same_keys(const Record& a, const Record& b, std::span<const Key> keys,
                      const std::string& where) {
  for (const Key& key : keys) {
    const std::string what = where + " " + key.name;
    // The kind tells which C++ type key_field reads at the key's place in the record, so a case
    // must agree with how the field is stored.
    switch (key.kind) {
      case ValueKind::kParam:
      case ValueKind::kCoord:
        expect_same_param(key_field<Param>(a, key), key_field<Param>(b, key), what);
        break;
      case ValueKind::kText:
        // The characters lie in the record itself, so the address of the first one is the string.
        EXPECT_STREQ(&key_field<char>(a, key), &key_field<char>(b, key)) << what;
        break;
      // Here the record holds a pointer that may be null. Null matches null but differs from an
      // empty string.
      case ValueKind::kString: {
        const char* ta = key_field<char*>(a, key);
        const char* tb = key_field<char*>(b, key);
        EXPECT_STREQ(ta ? ta : "(null)", tb ? tb : "(null)") << what;
        break;
      }
      case ValueKind::kPlainNumber:
        EXPECT_EQ(key_field<double>(a, key), key_field<double>(b, key)) << what;
        break;
      // The remaining kinds are read as 32-bit integers; a new kind stored in another way needs
      // its own case above.
      default:
        EXPECT_EQ(key_field<std::int32_t>(a, key), key_field<std::int32_t>(b, key)) << what;
    }
  }
}

inline void expect_same_ref(const CoordRef& a, const CoordRef& b, const std::string& what) {
  EXPECT_EQ(a.kind, b.kind) << what;
  // An absolute coordinate refers to no component, so the fields that describe a reference are
  // left out of the comparison.
  if (a.kind == kCoordAbsolute) return;
  EXPECT_EQ(a.component, b.component) << what;
  EXPECT_EQ(a.end, b.end) << what;
  expect_same_param(a.offset, b.offset, what + " offset");
}

inline void expect_same_symbols(int count_a, const SymbolEntry* a, int count_b,
                                const SymbolEntry* b, const std::string& where) {
  // A fatal check leaves only this function, which keeps the loop from reading past the shorter
  // table; the caller carries on.
  ASSERT_EQ(count_a, count_b) << where;
  for (int i = 0; i < count_a; ++i) {
    EXPECT_STREQ(a[i].name, b[i].name) << where;
    // Symbol values are compared even when there is a text, unlike the values of parameters.
    EXPECT_EQ(a[i].value, b[i].value) << where << " " << a[i].name;
    EXPECT_STREQ(a[i].text, b[i].text) << where << " " << a[i].name;
  }
}

inline void expect_same_medium(const Medium& a, const Medium& b, const std::string& where) {
  expect_same_keys(a, b, medium_keys(), where);
  // The two term lists have the same form, so one loop handles both, dsp first. If the dsp counts
  // differ, the function returns before it reaches nl3.
  for (const auto& [count, terms, other_count, other] :
       {std::tuple{a.num_dsp, a.dsp, b.num_dsp, b.dsp},
        std::tuple{a.num_nl3, a.nl3, b.num_nl3, b.nl3}}) {
    ASSERT_EQ(count, other_count) << where;
    for (int i = 0; i < count; ++i) expect_same_keys(terms[i], other[i], term_keys(), where);
  }
}

// Everything a design file carries. Text block lines are left out: they are where the
// names stand in the file that was read.
inline void expect_same_design(const Circuit& a, const Circuit& b) {
  // The design is compared part by part. Unequal counts stop the whole comparison, because the
  // loops index both designs with the count of the first; unequal fields are reported and the
  // comparison goes on.
  expect_same_symbols(a.symbol_count, a.symbols, b.symbol_count, b.symbols, "symbols");
  ASSERT_EQ(a.component_count, b.component_count);
  // Components, pathways, monitors, launch fields, layers and materials are numbered from 1, while
  // the symbols, tensors, text blocks and table arrays start at 0. Mixing the two would skip an
  // entry or read past the end.
  for (int i = 1; i <= a.component_count; ++i) {
    const Component& ca = *circuit_component(&a, i);
    const Component& cb = *circuit_component(&b, i);
    const std::string where = "component " + std::to_string(i);
    // The types must agree before the fields are read, since the key list is chosen by the type of
    // the first component and applied to both.
    ASSERT_EQ(ca.type, cb.type) << where;
    EXPECT_EQ(ca.endpoint_count, cb.endpoint_count) << where;
    expect_same_keys(ca, cb, common_keys(), where);
    expect_same_keys(ca, cb, component_keys(ca.type), where);
    // Both end points are compared whatever endpoint_count says.
    for (int e = 0; e < 2; ++e) {
      const EndPoint& pa = ca.endpoints[e];
      const EndPoint& pb = cb.endpoints[e];
      const std::string point = where + (e == 0 ? " begin" : " end");
      expect_same_keys(pa, pb, endpoint_keys(), point);
      expect_same_keys(pa, pb, shared_endpoint_keys(), point);
      expect_same_ref(pa.x_ref, pb.x_ref, point + " x_ref");
      expect_same_ref(pa.y_ref, pb.y_ref, point + " y_ref");
      expect_same_ref(pa.z_ref, pb.z_ref, point + " z_ref");
    }
    // The points belong to polygons only, so the type is tested before the polygon data is
    // touched.
    if (ca.type == kPolygon) {
      ASSERT_EQ(ca.polygon.count, cb.polygon.count) << where;
      for (int k = 0; k < ca.polygon.count; ++k) {
        EXPECT_EQ(ca.polygon.points[k].x, cb.polygon.points[k].x) << where;
        EXPECT_EQ(ca.polygon.points[k].z, cb.polygon.points[k].z) << where;
      }
    }
    // Only simulation regions and circuit references carry local symbols, each in its own member;
    // for other types the pointer stays null.
    const LocalSymbolTable* la = ca.type == kSimulationRegion   ? ca.region.local_symbols
                                 : ca.type == kCircuitReference ? ca.reference.local_symbols
                                                                : nullptr;
    const LocalSymbolTable* lb = cb.type == kSimulationRegion   ? cb.region.local_symbols
                                 : cb.type == kCircuitReference ? cb.reference.local_symbols
                                                                : nullptr;
    if (la && lb) expect_same_symbols(la->count, la->entries, lb->count, lb->entries, where);
  }
  ASSERT_EQ(a.pathway_count, b.pathway_count);
  for (int n = 1; n <= a.pathway_count; ++n) {
    ASSERT_EQ(a.pathways[n].count, b.pathways[n].count);
    for (int k = 0; k < a.pathways[n].count; ++k)
      EXPECT_EQ(a.pathways[n].components[k], b.pathways[n].components[k]);
  }
  ASSERT_EQ(a.monitor_count, b.monitor_count);
  for (int n = 1; n <= a.monitor_count; ++n)
    expect_same_keys(a.monitors[n], b.monitors[n], monitor_keys(), "monitor");
  ASSERT_EQ(a.launch_count, b.launch_count);
  for (int n = 1; n <= a.launch_count; ++n)
    expect_same_keys(a.launch_fields[n], b.launch_fields[n], launch_keys(), "launch");
  // Layer tables and layer tapers are built alike, so both pairs run through the same loop, each
  // with its own counts.
  for (const auto& [ta, tb, count_a, count_b] :
       {std::tuple{a.layer_tables, b.layer_tables, a.layer_table_count, b.layer_table_count},
        std::tuple{a.layer_tapers, b.layer_tapers, a.layer_taper_count, b.layer_taper_count}}) {
    ASSERT_EQ(count_a, count_b);
    for (int t = 0; t < count_a; ++t) {
      // The layers inside a table count from 1 although the tables count from 0: a layer_count of
      // 3 compares layers[1] to layers[3].
      ASSERT_EQ(ta[t].layer_count, tb[t].layer_count);
      for (int k = 1; k <= ta[t].layer_count; ++k)
        expect_same_keys(ta[t].layers[k], tb[t].layers[k], layer_keys(), "layer");
    }
  }
  ASSERT_EQ(a.index_tensor_count, b.index_tensor_count);
  for (int t = 0; t < a.index_tensor_count; ++t) {
    // Each tensor has nine elements, and each element has an index and an alpha parameter.
    for (int e = 0; e < 9; ++e) {
      expect_same_param(a.index_tensors[t].index[e], b.index_tensors[t].index[e], "tensor");
      expect_same_param(a.index_tensors[t].alpha[e], b.index_tensors[t].alpha[e], "tensor");
    }
  }
  // Either both designs have electrode layers or neither has. Once this holds, testing the pointer
  // of the first is enough before reading both.
  ASSERT_EQ(a.electrode_layers != nullptr, b.electrode_layers != nullptr);
  if (a.electrode_layers) {
    ASSERT_EQ(a.electrode_layers->count, b.electrode_layers->count);
    for (int k = 0; k < a.electrode_layers->count; ++k) {
      expect_same_keys(a.electrode_layers->layers[k], b.electrode_layers->layers[k],
                       electrode_layer_keys(), "electrode layer");
    }
  }
  ASSERT_EQ(material_list_count(a.materials), material_list_count(b.materials));
  for (int n = 1; n <= material_list_count(a.materials); ++n) {
    const Material& ma = *material_list_get(a.materials, n);
    const Material& mb = *material_list_get(b.materials, n);
    EXPECT_STREQ(ma.name, mb.name);
    expect_same_medium(ma.eps, mb.eps, "eps");
    expect_same_medium(ma.mu, mb.mu, "mu");
  }
  // There is no count of used functions to go by, so every slot up to the capacity limit is
  // compared, unused ones included.
  for (int n = 0; n < capacity_limits().max_user_functions; ++n) {
    // The pairs hold pointers, so the records are compared in place and not copied.
    for (const auto& [fa, fb] : {std::pair{&a.user_tapers[n], &b.user_tapers[n]},
                                 std::pair{&a.user_profiles[n], &b.user_profiles[n]}}) {
      EXPECT_EQ(fa->type, fb->type);
      EXPECT_STREQ(fa->source, fb->source);
      expect_same_keys(*fa, *fb, user_function_keys(), "user function");
      expect_same_keys(*fa, *fb, grating_keys(), "user function");
    }
  }
  for (int n = 0; n < 2; ++n) expect_same_keys(a.scan_info[n], b.scan_info[n], scan_keys(), "scan");
  // As with the electrode layers, presence must agree first, and then the number of blocks, before
  // names and texts are compared in their stored order.
  ASSERT_EQ(a.text_blocks != nullptr, b.text_blocks != nullptr);
  if (a.text_blocks) {
    ASSERT_EQ(a.text_blocks->blocks.size(), b.text_blocks->blocks.size());
    for (std::size_t i = 0; i < a.text_blocks->blocks.size(); ++i) {
      EXPECT_EQ(a.text_blocks->blocks[i].name, b.text_blocks->blocks[i].name);
      EXPECT_EQ(a.text_blocks->blocks[i].text, b.text_blocks->blocks[i].text);
    }
  }
}

}  // namespace dibx::test
