/*
 * Checks the records a design is built from: components with their shared and per-type defaults,
 * the table that stores them, text blocks, and layer tables and tapers. Each test creates an empty
 * design, in most cases adds to it, and reads the fields back directly; CircuitPtr frees the
 * design at the end of the test. Components are numbered from 1 in the order they are added, and
 * several checks rely on that order, so an added or removed call shifts the numbers they expect.
 */
#include <gtest/gtest.h>

#include <string>

#include "circuit/component.h"
#include "circuit/layer_tables.h"
#include "circuit/lifetime.h"
#include "circuit/text_blocks.h"
#include "runtime/markers.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_component;

TEST(Component, InitAppliesTheDefaultsSharedByEveryType) {
  CircuitPtr design(circuit_create());
  struct Case {
    int type;
    int endpoints;
    bool local_symbols;
  };
  const Case cases[] = {{kSegment, 2, false},        {kPolygon, 1, false},
                        {kLens, 1, false},           {kMark, 1, false},
                        {kTimeMonitor, 1, false},    {kSimulationRegion, 2, true},
                        {kCircuitReference, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const int n = circuit_add_component(*design, c.type);
    const Component& comp = *circuit_component(design.get(), n);
    EXPECT_EQ(comp.type, c.type);
    EXPECT_EQ(comp.endpoint_count, c.endpoints);
    EXPECT_EQ(comp.profile_type, -1);
    EXPECT_EQ(comp.structure, -1);
    EXPECT_EQ(comp.color, -1);
    EXPECT_EQ(comp.delta_tensor, -1);
    EXPECT_STREQ(comp.background_index.text, "default");
    EXPECT_TRUE(is_not_given(comp.background_alpha.value));
    // Goes over the whole endpoint array, not just the first endpoint_count entries, so a type
    // with one end must have defaults in the spare one too.
    for (const EndPoint& end : comp.endpoints) {
      EXPECT_STREQ(end.delta.text, "delta");
      EXPECT_STREQ(end.alpha.text, "alpha");
      EXPECT_STREQ(end.width.text, "width");
      EXPECT_STREQ(end.height.text, "height");
      EXPECT_STREQ(end.dsp_wref.text, "default");
      EXPECT_EQ(end.x_ref.kind, kCoordAbsolute);
      EXPECT_STREQ(end.x.text, "");
    }
    // The table sits in a different part of the record for each type that has one, so the part is
    // chosen by type before it is read.
    const LocalSymbolTable* local = c.type == kSimulationRegion   ? comp.region.local_symbols
                                    : c.type == kCircuitReference ? comp.reference.local_symbols
                                                                  : nullptr;
    EXPECT_EQ(local != nullptr, c.local_symbols);
    if (local) {
      EXPECT_EQ(local->capacity, max_symbols());
    }
  }
}

// The add_component helper returns components whose type defaults are in place. The test above
// uses circuit_add_component alone and finds the same types with color -1, a width of "width" and
// absolute references.
TEST(Component, TypeDefaultsOfMonitorsRegionsAndLenses) {
  CircuitPtr design(circuit_create());
  // Takes number 1, so the monitor is 2 and the region 3, the number its end references must hold.
  add_component(*design, kSegment);
  const Component& tm = add_component(*design, kTimeMonitor);
  EXPECT_EQ(tm.time_monitor.type, 1);
  EXPECT_EQ(tm.time_monitor.monitoroutputformat, 11);
  EXPECT_EQ(tm.time_monitor.fieldoutputformat, 11);
  EXPECT_EQ(tm.time_monitor.frequencyanalysis, 1);
  EXPECT_STREQ(tm.time_monitor.fmin.text, "default");
  EXPECT_TRUE(is_not_given(tm.time_monitor.df.value));
  EXPECT_EQ(tm.color, 2);
  EXPECT_EQ(tm.profile_type, 0);

  const Component& region = add_component(*design, kSimulationRegion);
  EXPECT_EQ(region.color, 11);
  EXPECT_STREQ(region.endpoints[kEnd].width.text, "default");
  for (const CoordRef* ref : {&region.endpoints[kEnd].x_ref, &region.endpoints[kEnd].z_ref}) {
    EXPECT_EQ(ref->kind, kCoordRelative);
    EXPECT_EQ(ref->component, 3);  // its own number
    EXPECT_EQ(ref->end, kBegin);
  }
  EXPECT_EQ(region.endpoints[kEnd].y_ref.kind, kCoordAbsolute);

  const Component& lens = add_component(*design, kLens);
  EXPECT_STREQ(lens.lens.rfront.text, "inf");
  EXPECT_STREQ(lens.lens.rback.text, "-inf");
  EXPECT_TRUE(is_unbounded(lens.lens.rfront.value));
  const Component& mark = add_component(*design, kMark);
  EXPECT_EQ(mark.mark.type, 1);
  EXPECT_EQ(mark.color, 1);
}

TEST(ComponentTable, GrowsInBlocksOf32AndKeepsComponentsInPlace) {
  CircuitPtr design(circuit_create());
  // capacity is the highest number that fits, not a count of slots: -1 for no table, then 31, 63
  // and 95 as blocks of 32 are added. Number 0 takes up a slot but names no component, so
  // component 32 is already the one that needs a second block.
  EXPECT_EQ(design->components->capacity, -1);
  EXPECT_EQ(design->components->slots, nullptr);
  EXPECT_EQ(circuit_add_component(*design, kSegment), 1);
  EXPECT_EQ(design->components->capacity, 31);
  Component* first = circuit_component(design.get(), 1);
  copy_field(first->comp_name, "first");
  for (int i = 2; i <= 31; ++i) ASSERT_EQ(circuit_add_component(*design, kSegment), i);
  EXPECT_EQ(design->components->capacity, 31);
  EXPECT_EQ(circuit_add_component(*design, kCircuitReference), 32);
  EXPECT_EQ(design->components->capacity, 63);
  for (int i = 33; i <= 70; ++i) ASSERT_EQ(circuit_add_component(*design, kSimulationRegion), i);
  EXPECT_EQ(design->components->capacity, 95);
  EXPECT_EQ(design->component_count, 70);
  // The table has grown twice since this pointer was taken. Growth must not move the records, or
  // pointers held across an addition would dangle.
  EXPECT_EQ(circuit_component(design.get(), 1), first);
  EXPECT_STREQ(first->comp_name, "first");
  EXPECT_EQ(circuit_component(design.get(), 0), nullptr);
  EXPECT_EQ(circuit_component(design.get(), 71), nullptr);
  EXPECT_EQ(circuit_has_references(*design), 1);
  // Everything the components own is released with the design (checked by the sanitizers).
  Component* ref = circuit_component(design.get(), 32);
  // Attached without an owner of its own: the reference component takes over the loaded circuit,
  // as the polygon part below does its points, and both go when the design is freed.
  ref->reference.loaded = circuit_create();
  PolygonPart* outline = component_polygon(*circuit_component(design.get(), 2));
  outline->points = alloc_points(4);
  outline->count = 4;
}

TEST(Component, EffectiveType) {
  CircuitPtr design(circuit_create());
  Component& segment = add_component(*design, kSegment);
  EXPECT_EQ(component_effective_type(segment), kSegment);
  // Orientation alone changes nothing; the segment counts as a polygon once an outline is there as
  // well.
  segment.segment.orientation = 1;
  EXPECT_EQ(component_effective_type(segment), kSegment);
  segment.segment.outline.points = alloc_points(3);
  segment.segment.outline.count = 3;
  EXPECT_EQ(component_effective_type(segment), kPolygon);
  EXPECT_EQ(component_effective_type(add_component(*design, kPolygon)), kPolygon);
  EXPECT_EQ(component_effective_type(add_component(*design, kVacant)), kTimeMonitor);
  EXPECT_EQ(component_effective_type(add_component(*design, kLens)), kLens);
  // Number 4 is the lens, the fourth component added here, and a lens has no polygon part.
  EXPECT_EQ(component_polygon(*circuit_component(design.get(), 4)), nullptr);
}

TEST(Circuit, SmallQueries) {
  CircuitPtr design(circuit_create());
  EXPECT_EQ(circuit_has_references(*design), 0);
  copy_field(add_component(*design, kSegment).tags, "sepow_a b");
  EXPECT_STREQ(circuit_component_tags(design.get(), 1), "sepow_a b");
  EXPECT_EQ(circuit_component_tags(design.get(), 0), nullptr);
  EXPECT_EQ(circuit_component_tags(design.get(), 2), nullptr);
  EXPECT_EQ(circuit_component_tags(nullptr, 1), nullptr);

  EXPECT_EQ(circuit_has_text_block(*design, "notes"), 0);
  TextBlockCopy missing = circuit_get_text_block(*design, "notes");
  EXPECT_EQ(missing.found, 0);
  EXPECT_EQ(missing.text, "");
  EXPECT_EQ(missing.line, 0);
  // Two blocks may share a name. Both are accepted, and a lookup returns the earlier one with its
  // text and line, here "first" and 12.
  ASSERT_TRUE(circuit_add_text_block(*design, "notes", "first", 12));
  ASSERT_TRUE(circuit_add_text_block(*design, "notes", "second", 20));
  ASSERT_TRUE(circuit_add_text_block(*design, "other", "x\ny", 30));
  EXPECT_EQ(circuit_has_text_block(*design, "notes"), 1);
  EXPECT_EQ(circuit_has_text_block(*design, "Notes"), 0);
  TextBlockCopy found = circuit_get_text_block(*design, "notes");
  EXPECT_EQ(found.found, 1);
  EXPECT_EQ(found.text, "first");
  EXPECT_EQ(found.line, 12);
  EXPECT_EQ(circuit_get_text_block(*design, "other").text, "x\ny");
}

TEST(Circuit, NewDesignRecordsStartAtTheirDefaults) {
  CircuitPtr design(circuit_create());
  const Monitor& monitor = design->monitors[1];
  EXPECT_EQ(monitor.monitor_component, 1);
  EXPECT_EQ(monitor.monitor_polarization, -1);
  EXPECT_EQ(monitor.monitor_mode_radial, 1);
  EXPECT_STREQ(monitor.monitor_neff.text, "default");
  const LaunchField& launch = design->launch_fields[32];
  EXPECT_STREQ(launch.launch_mode, "0");
  EXPECT_STREQ(launch.launch_mode_radial, "1");
  EXPECT_EQ(launch.launch_power.value, 1.0);
  EXPECT_EQ(launch.launch_polarizer_jm22r.value, 1.0);
  EXPECT_EQ(launch.launch_polarizer_jm12r.value, 0.0);
  EXPECT_EQ(launch.fdtd_currentdirection_y.value, 1.0);
  EXPECT_EQ(launch.fdtd_excitation_type, -1);
  EXPECT_STREQ(launch.fdtd_chirp_coef.text, "default");
  // Tapers and profiles have fields of the same name but not the same defaults: xmin is 0 for a
  // taper and -1 for a profile.
  EXPECT_EQ(design->user_tapers[0].xmin, 0.0);
  EXPECT_EQ(design->user_profiles[15].xmin, -1.0);
  EXPECT_EQ(design->user_profiles[15].xpoints.value, 101.0);
  EXPECT_EQ(design->user_tapers[3].gr_duty.value, 0.5);
  EXPECT_EQ(design->user_taper_data[15], nullptr);
  EXPECT_EQ(design->materials, nullptr);
  EXPECT_EQ(design->text_blocks, nullptr);
  EXPECT_EQ(design->scan_info[1].variable, nullptr);
}

TEST(LayerTables, AddRemoveAndRenumber) {
  test::TempDir dir;
  CircuitPtr design(circuit_create());
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(circuit_add_layer_table(*design), i);
    design->layer_tables[i - 1].layer_count = 10 * i;  // marks each table
  }
  EXPECT_EQ(design->layer_tables[0].layers[256].tensor, 0);  // max_layers + 1 slots, zeroed
  // Adding returns a number from 1, while removal and the array count from 0. Removing index 0
  // drops the table marked 10 and moves the others down, so 20 and 30 remain at 0 and 1.
  circuit_remove_layer_table(*design, 0);
  EXPECT_EQ(design->layer_table_count, 2);
  EXPECT_EQ(design->layer_tables[0].layer_count, 20);
  EXPECT_EQ(design->layer_tables[1].layer_count, 30);
  // With two tables left the valid indexes are 0 and 1, so 2 is the first one refused. The taper
  // call below fails even at 0 because none has been added yet.
  test::expect_error([&] { circuit_remove_layer_table(*design, 2); },
                     "Internal Error: invalid layer table.");
  test::expect_error([&] { circuit_remove_layer_taper(*design, 0); },
                     "Internal Error: invalid layer taper.");
  EXPECT_EQ(design->layer_table_count, 2);
  for (int i = 1; i <= 16; ++i) ASSERT_EQ(circuit_add_layer_taper(*design), i);
  // Sixteen tapers fit. The next is refused by returning 0, which cannot be mistaken for a taper's
  // number since those start at 1.
  EXPECT_EQ(circuit_add_layer_taper(*design), 0);
  circuit_remove_layer_taper(*design, 15);
  EXPECT_EQ(design->layer_taper_count, 15);
}

}  // namespace
}  // namespace dibx
