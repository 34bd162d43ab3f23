/*
 * Checks who owns a circuit's memory when it is copied, cleared or freed, and how the process-wide
 * flags and capacity limits are read. Several copy and clear tests start from rich_design(), which
 * fills a circuit with separately allocated parts; they compare values and pointers, and some then
 * free the source and read the copy again. The settings tests share state with the whole process:
 * the ini path, an environment variable, the limits and the flags. Settings are read once, so a
 * test has to arrange the file and environment and call reset_design_settings() before the first
 * circuit is created or the read is asked for.
 */
#include "circuit/lifetime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "circuit/component.h"
#include "circuit/layer_tables.h"
#include "circuit/limits.h"
#include "circuit/param.h"
#include "circuit/text_blocks.h"
#include "materials/material_list.h"
#include "runtime/settings.h"
#include "runtime/strings.h"
#include "symbols/userdata.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_component;

// A design holding one of everything a circuit can own.
CircuitPtr rich_design() {
  CircuitPtr d = test::make_design({"w=3", "name=file.dat"});
  Component& polygon = add_component(*d, kPolygon);
  polygon.polygon.count = 3;
  polygon.polygon.points = alloc_points(3);
  // Point i is {i, 2i}, so point 2 has z = 2.0 * 2 = 4.0, the value the copy test looks for.
  for (int i = 0; i < 3; ++i) polygon.polygon.points[i] = {1.0 * i, 2.0 * i};
  polygon.polygon.outline_points = alloc_points(3);  // a cache the copy must not share
  Component& region = add_component(*d, kSimulationRegion);
  symtab_set_value(local_symbols(*region.region.local_symbols), "fdtd_dx", 0.05);
  Component& ref = add_component(*d, kCircuitReference);
  copy_field(ref.reference.indfile, "sub.ind");
  symtab_set_value(local_symbols(*ref.reference.local_symbols), "g", 7);
  // The nested circuit is handed over as a raw pointer, so the reference component is its only
  // holder from here on.
  ref.reference.loaded = circuit_create();
  add_component(*d, kTimeMonitor);

  // Pathways, monitors and launch fields are numbered from 1, so a count of 1 goes with slot 1.
  // Components are numbered from 1 as well: the value 4 names the time monitor, the fourth one
  // added above.
  d->pathway_count = 1;
  d->pathways[1].count = 2;
  d->pathways[1].components[2] = 4;
  d->monitor_count = 1;
  d->monitors[1].pathway = 1;
  d->launch_count = 1;
  set_param(d->launch_fields[1].launch_power, 2.0);
  // Two tables make a copy that stops after the first one fail. Tables are indexed from 0, but
  // with layer_count 2 the last layer sits at index 2, so copying just two elements of the layers
  // array would lose it.
  for (int t = 0; t < 2; ++t) {
    circuit_add_layer_table(*d);
    d->layer_tables[t].layer_count = 2;
    set_param_text(d->layer_tables[t].layers[2].index, "n_core", 0.0);
  }
  circuit_add_layer_taper(*d);
  d->layer_tapers[0].layer_count = 1;
  d->index_tensor_count = 1;
  set_param(d->index_tensors[0].index[4], 1.5);
  d->user_tapers[1].type = 2;
  copy_field(d->user_tapers[1].source, "exp(z)");
  // This table and the two lists below hang off the circuit by pointer. They are what the
  // safe_circuit flag and circuit_clear() treat differently from the tables above.
  d->electrode_layers = new ElectrodeLayerTable{};
  d->electrode_layers->count = 1;
  d->materials = material_list_create(0);
  Material& m = *material_list_append(d->materials);
  EXPECT_TRUE(material_set_name(m, "gold"));
  // The term lives on this stack frame, while the tests read eps.dsp[0] after the function has
  // returned. They rely on the medium holding its own array rather than this address.
  DispersionTerm term{};
  set_param(term.delta, 4.0);
  EXPECT_TRUE(medium_set_dispersion(m.eps, &term, 1));
  EXPECT_TRUE(circuit_add_text_block(*d, "notes", "hello", 7));
  return d;
}

// Fills an empty circuit from a rich one and checks it twice, before and after the source is
// freed. Equal values alone would also pass for a copy that shares pointers; the pointer
// comparisons and the second round of reads are what show separate storage.
TEST(CircuitCopy, CopyOwnsEverythingItHolds) {
  test::TempDir dir;
  CircuitPtr src = rich_design();
  CircuitPtr dst(circuit_create());
  circuit_copy(*dst, *src);

  // ASSERT ends the test here on a wrong count, because the lines below dereference components 1
  // to 3.
  ASSERT_EQ(dst->component_count, 4);
  EXPECT_EQ(dst->symbol_count, 2);
  // The table is not in the order of assignment: "name" was given second, yet it is entry 0.
  EXPECT_STREQ(dst->symbols[0].text, "file.dat");
  const PolygonPart& poly = circuit_component(dst.get(), 1)->polygon;
  ASSERT_EQ(poly.count, 3);
  EXPECT_NE(poly.points, circuit_component(src.get(), 1)->polygon.points);
  EXPECT_EQ(poly.points[2].z, 4.0);
  EXPECT_EQ(poly.outline_points, nullptr);
  const Component& region = *circuit_component(dst.get(), 2);
  ASSERT_NE(region.region.local_symbols, nullptr);
  EXPECT_NE(region.region.local_symbols, circuit_component(src.get(), 2)->region.local_symbols);
  EXPECT_EQ(region.region.local_symbols->count, 1);
  EXPECT_STREQ(region.region.local_symbols->entries[0].name, "fdtd_dx");
  const Component& ref = *circuit_component(dst.get(), 3);
  // The copied reference keeps its file name and local symbols but starts without the loaded
  // circuit, so two references never hold the same nested one.
  EXPECT_EQ(ref.reference.loaded, nullptr);
  EXPECT_STREQ(ref.reference.indfile, "sub.ind");
  EXPECT_EQ(ref.reference.local_symbols->entries[0].value, 7.0);
  // Pathways refer to components by number and not by address, so 4 needs no translation in the
  // copy as long as the components keep their order.
  EXPECT_EQ(dst->pathways[1].components[2], 4);
  EXPECT_EQ(dst->monitor_count, 1);
  EXPECT_EQ(dst->launch_fields[1].launch_power.value, 2.0);
  ASSERT_EQ(dst->layer_table_count, 2);
  EXPECT_NE(dst->layer_tables[1].layers, src->layer_tables[1].layers);
  EXPECT_STREQ(dst->layer_tables[1].layers[2].index.text, "n_core");
  EXPECT_EQ(dst->layer_taper_count, 1);
  EXPECT_EQ(dst->index_tensors[0].index[4].value, 1.5);
  EXPECT_STREQ(dst->user_tapers[1].source, "exp(z)");
  ASSERT_NE(dst->electrode_layers, nullptr);
  EXPECT_NE(dst->electrode_layers, src->electrode_layers);
  ASSERT_EQ(material_list_count(dst->materials), 1);
  const Material& m = *material_list_get(dst->materials, 1);
  EXPECT_STREQ(m.name, "gold");
  // The material list being a new one is not enough: each medium's dispersion array is a further
  // allocation that has to be duplicated too.
  EXPECT_NE(m.eps.dsp, material_list_get(src->materials, 1)->eps.dsp);
  EXPECT_EQ(circuit_get_text_block(*dst, "notes").text, "hello");

  // Changing or freeing the source leaves the copy whole (the sanitizers see any sharing).
  circuit_component(src.get(), 1)->polygon.points[2].z = -1.0;
  // poly refers into dst, so it stays valid after the source has gone.
  src.reset();
  EXPECT_EQ(poly.points[2].z, 4.0);
  EXPECT_EQ(material_list_get(dst->materials, 1)->eps.dsp[0].delta.value, 4.0);
  EXPECT_EQ(dst->layer_tables[1].layers[2].index.text[0], 'n');
}

// Copies a small design over a full one. Every count must drop to the source's, and the attached
// lists that the source lacks must become null instead of surviving from the old contents.
TEST(CircuitCopy, ReplacesWhatTheTargetHeld) {
  test::TempDir dir;
  CircuitPtr src = test::make_design({"a=1"});
  add_component(*src, kMark);
  circuit_add_layer_table(*src);
  CircuitPtr dst = rich_design();
  // Component 4 lies past the single component of the source, so this text sits in a part of the
  // target that the copy has to empty.
  copy_field(circuit_component(dst.get(), 4)->comp_name, "stale");
  ASSERT_TRUE(set_string(&dst->scan_info[0].variable, "v"));

  circuit_copy(*dst, *src);
  EXPECT_EQ(dst->component_count, 1);
  EXPECT_EQ(circuit_component(dst.get(), 1)->type, kMark);
  EXPECT_EQ(dst->symbol_count, 1);
  EXPECT_EQ(dst->pathway_count, 0);
  EXPECT_EQ(dst->monitor_count, 0);
  EXPECT_EQ(dst->layer_table_count, 1);
  EXPECT_EQ(dst->layer_taper_count, 0);
  EXPECT_EQ(dst->index_tensor_count, 0);
  EXPECT_EQ(dst->electrode_layers, nullptr);
  EXPECT_EQ(dst->materials, nullptr);
  EXPECT_EQ(dst->text_blocks, nullptr);
  EXPECT_STREQ(dst->scan_info[0].variable, "v");  // scan descriptions are not copied

  // Copying empties the target first, so a circuit copied onto itself would lose its contents
  // unless that case is caught. The one component must still be there.
  circuit_copy(*dst, *dst);
  EXPECT_EQ(dst->component_count, 1);
}

// Clearing resets the counted tables but leaves the material list, text blocks, electrode layers
// and user functions in place. Code that wants a circuit without those cannot rely on
// circuit_clear().
TEST(CircuitClear, EmptiesTheTablesAndKeepsTheAttachedLists) {
  test::TempDir dir;
  CircuitPtr d = rich_design();
  // Remembered so that the checks below can tell a slot array that was kept from one that was
  // freed and allocated again.
  Component** slots = d->components->slots;
  circuit_clear(*d);
  EXPECT_EQ(d->component_count, 0);
  EXPECT_EQ(d->components->slots, slots);
  EXPECT_EQ(d->symbol_count, 0);
  // One sum stands for three checks, since counts that are not negative add up to 0 only if each
  // is 0.
  EXPECT_EQ(d->pathway_count + d->monitor_count + d->launch_count, 0);
  EXPECT_EQ(d->layer_table_count + d->layer_taper_count + d->index_tensor_count, 0);
  EXPECT_EQ(d->layer_tables[0].layers, nullptr);
  EXPECT_EQ(material_list_count(d->materials), 1);
  EXPECT_NE(d->text_blocks, nullptr);
  EXPECT_NE(d->electrode_layers, nullptr);
  EXPECT_STREQ(d->user_tapers[1].source, "exp(z)");
  // The emptied table is reused from the start.
  EXPECT_EQ(circuit_add_component(*d, kLens), 1);
  EXPECT_EQ(d->components->slots, slots);
}

// With safe_circuit set, a copy gets the components but none of the three attached lists, and
// freeing a circuit does not delete its material list or text blocks.
TEST(CircuitCopy, SafeCircuitLeavesTheAttachedListsAlone) {
  test::TempDir dir;
  CircuitPtr src = rich_design();
  CircuitPtr dst(circuit_create());
  // Creating a circuit can trigger the one-time settings read, so the flags are set only after
  // both circuits exist.
  set_design_flags({.safe_circuit = 1});
  circuit_copy(*dst, *src);
  EXPECT_EQ(dst->component_count, 4);
  EXPECT_EQ(dst->materials, nullptr);
  EXPECT_EQ(dst->electrode_layers, nullptr);
  EXPECT_EQ(dst->text_blocks, nullptr);

  // Freeing leaves the material list and text blocks to whoever else holds them.
  MaterialList* materials = src->materials;
  // Both pointers are taken before the circuit goes away. After the reset this test is their last
  // holder and has to delete them.
  TextBlockList* blocks = src->text_blocks;
  src.reset();
  EXPECT_EQ(material_list_get(materials, 1)->eps.dsp[0].delta.value, 4.0);
  material_list_delete(materials);
  delete blocks;
}

// Compares the whole log text, so the wording and order of the steps are fixed here. Both circuits
// are empty, which shows that the steps are logged even when there is no list to copy or delete.
TEST(CircuitCopy, DebugCircuitLogsTheSteps) {
  struct Case {
    int safe;
    const char* log;
  };
  // With safe 0 the copy logs its four steps and freeing logs two. With safe 1 the copy logs
  // nothing, while the two deleting steps still appear.
  const Case cases[] = {
      {0,
       "copying elayer_table\ncopying elayer_table ok\ncopying matlist\ncopying matlist ok\n"
       "copying tblist\ncopying tblist ok\nnulling user functions\nnulling user functions ok\n"
       "deleting matlist\ndeleting matlist ok\ndeleting tblist\ndeleting tblist ok\n"},
      {1, "deleting matlist\ndeleting matlist ok\ndeleting tblist\ndeleting tblist ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.safe);
    test::TempDir dir;
    CircuitPtr src(circuit_create());
    CircuitPtr dst(circuit_create());
    set_design_flags({.debug_circuit = 1, .safe_circuit = c.safe});
    circuit_copy(*dst, *src);
    dst.reset();
    // Logging is switched off before src is freed at the end of the iteration, and the log is read
    // before that too, so only the copy and the freeing of dst are in it.
    set_design_flags({});
    EXPECT_EQ(test::read_file(dir.log_path()), c.log);
  }
}

// Covers both layouts of the transformed points: the same array as the points themselves, which
// must be freed once, and an array of its own, which must be freed as well.
TEST(ComponentRelease, FreesSharedAndSeparateTransformedPointsOnce) {
  CircuitPtr d(circuit_create());
  Component& same = add_component(*d, kPolygon);
  same.polygon.count = 2;
  same.polygon.points = alloc_points(2);
  same.polygon.outline_points = same.polygon.points;
  Component& segment = add_component(*d, kSegment);
  segment.segment.orientation = 1;
  segment.segment.outline.count = 4;
  segment.segment.outline.points = alloc_points(4);
  segment.segment.outline.outline_points = alloc_points(4);

  // This component belongs to no circuit, so nothing releases it unless the test does.
  Component copy{};
  component_copy(copy, segment);
  EXPECT_EQ(copy.segment.outline.count, 4);
  EXPECT_NE(copy.segment.outline.points, segment.segment.outline.points);
  EXPECT_EQ(copy.segment.outline.outline_points, nullptr);
  component_release(copy);
  EXPECT_EQ(copy.segment.outline.points, nullptr);
  EXPECT_EQ(copy.segment.outline.count, 0);
  // The component stays in the circuit, which releases it again when d is freed. Release must
  // therefore leave null pointers behind, or the second round would free the same array twice.
  component_release(same);
  EXPECT_EQ(same.polygon.outline_points, nullptr);
}

// Runs the one-time read with the variable unset, "1" and "0". The value counts and not its mere
// presence: "0" gives the same flags as unset. default_slice_output goes the other way from
// internal, 0 in house and 1 otherwise.
TEST(DesignSettings, ReadOnceWithDefaultsAndTheInHouseFlag) {
  struct Case {
    const char* internal;
    int flag;
    int slice_output;
  };
  const Case cases[] = {{nullptr, 0, 1}, {"1", 1, 0}, {"0", 0, 1}};
  test::TempDir dir;
  set_ini_file(dir.file("none.ini").c_str(), "VORTA");  // no settings file
  for (const Case& c : cases) {
    SCOPED_TRACE(c.internal ? c.internal : "unset");
    // Forgets the earlier read, so that the circuit_create() below reads the environment set for
    // this row. Without it every row would see the flags of the first.
    reset_design_settings();
    if (c.internal) {
      setenv("VORTA_INTERNAL", c.internal, 1);
    } else {
      unsetenv("VORTA_INTERNAL");
    }
    CircuitPtr d(circuit_create());
    EXPECT_EQ(design_flags().internal, c.flag);
    EXPECT_EQ(design_flags().default_slice_output, c.slice_output);
    EXPECT_EQ(design_flags().safe_circuit, 0);
    const CapacityLimits& l = capacity_limits();
    EXPECT_EQ(max_symbols(), 3000);
    EXPECT_EQ(l.max_pathways, 200);
    EXPECT_EQ(l.max_monitors, 200);
    EXPECT_EQ(l.max_launch_fields, 32);
    EXPECT_EQ(l.max_layers, 256);
    EXPECT_EQ(l.max_layer_tables, 16);
    EXPECT_EQ(l.max_index_tensors, 16);
    EXPECT_EQ(l.max_user_functions, 16);
    EXPECT_EQ(l.max_modes, 101);
    EXPECT_EQ(l.material_reserve, 0);
    // Read once: the environment no longer matters.
    setenv("VORTA_INTERNAL", c.flag ? "0" : "1", 1);
    CircuitPtr again(circuit_create());
    EXPECT_EQ(design_flags().internal, c.flag);
  }
  // The environment outlives the test, so the last value set in the loop is removed.
  unsetenv("VORTA_INTERNAL");
}

// Follows limits from the file into a working design, then rewrites the file and checks that the
// values already read stay in force.
TEST(DesignSettings, LimitsComeFromTheSettingsFileOnce) {
  test::TempDir dir;
  const std::string ini = dir.file("vorta.ini");
  // The entries mix spacing around the equals sign, a value at the lower end of its range (250),
  // one outside it (-5) and a flag from a second section.
  test::write_file(ini,
                   "[MORVEL]\nMAX_USERFUNCTIONS=4\nMAX_MONITORS = 2\nMAX_SYMBOLS=250\n"
                   "MAX_LAUNCHFIELDS=-5\nNDMATLIST_RESERVE=8\nSafeCircuit=1\n"
                   "[QRUN]\nDefaultSliceOutput=7\n");
  set_ini_file(ini.c_str(), "VORTA");
  reset_design_settings();  // read on the next design, whatever a test before read
  // The design has to fit the smaller limits: it uses user taper slot 1 with 4 allowed, and one
  // monitor with 2 allowed.
  CircuitPtr d = rich_design();
  const CapacityLimits& l = capacity_limits();
  EXPECT_EQ(l.max_user_functions, 4);
  EXPECT_EQ(l.max_monitors, 2);
  EXPECT_EQ(max_symbols(), 250);
  EXPECT_EQ(l.max_launch_fields, 32);  // out of range: the default stays
  EXPECT_EQ(l.material_reserve, 8);
  EXPECT_EQ(l.max_pathways, 200);
  EXPECT_EQ(design_flags().safe_circuit, 1);
  EXPECT_EQ(design_flags().default_slice_output, 7);
  EXPECT_EQ(d->symbols[0].text[0], 'f');

  // Changing the file later changes nothing in this process.
  test::write_file(ini, "[MORVEL]\nMAX_USERFUNCTIONS=16\n");
  CircuitPtr copy(circuit_create());
  circuit_copy(*copy, *d);
  EXPECT_EQ(capacity_limits().max_user_functions, 4);
  EXPECT_STREQ(copy->user_tapers[1].source, "exp(z)");
  // The file switched safe_circuit on, and under that flag freeing d would leave its material list
  // and text blocks allocated. The flags must be cleared before the two resets.
  set_design_flags({});  // frees the attached lists again
  copy.reset();
  d.reset();
  reset_design_settings();  // the tests after this one read their own settings
}

// A limit that is not a whole number in its range keeps its default and says so in one log
// line; a value at either end of the range is taken.
TEST(DesignSettings, LimitsOutsideTheirRangeKeepTheDefaultAndAreLogged) {
  // Each row writes a single setting. The other columns hold the defaults 3000, 32, 256 and 0, so
  // a row also shows that one line does not disturb the other limits.
  struct Case {
    const char* line;
    int symbols;
    int launch_fields;
    int layers;
    int reserve;
    int logged;
  };
  // Rows on either side of a bound fix it: 249 symbols are refused and 250 taken, a reserve of -1
  // is refused and 0 taken. Trailing text (12x), an empty value and a number too long for 64 bits
  // are refused whole, while spaces around a value do no harm.
  const Case cases[] = {
      {"MAX_SYMBOLS=100000000", 3000, 32, 256, 0, 1},
      {"MAX_SYMBOLS=abc", 3000, 32, 256, 0, 1},
      {"MAX_SYMBOLS=249", 3000, 32, 256, 0, 1},
      {"MAX_SYMBOLS=250", 250, 32, 256, 0, 0},
      {"MAX_SYMBOLS = 100000 ", 100000, 32, 256, 0, 0},
      {"MAX_SYMBOLS=99999999999999999999", 3000, 32, 256, 0, 1},
      {"MAX_LAUNCHFIELDS=1000000", 3000, 32, 256, 0, 1},
      {"MAX_LAUNCHFIELDS=12x", 3000, 32, 256, 0, 1},
      {"MAX_LAUNCHFIELDS=", 3000, 32, 256, 0, 1},
      {"MAX_LAUNCHFIELDS=1", 3000, 1, 256, 0, 0},
      {"MAX_LAYERS=1", 3000, 32, 256, 0, 1},
      {"MAX_LAYERS=4096", 3000, 32, 4096, 0, 0},
      {"NDMATLIST_RESERVE=-1", 3000, 32, 256, 0, 1},
      {"NDMATLIST_RESERVE=0", 3000, 32, 256, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset_design_settings();
    // A new directory for each row gives it a log of its own, which the exact line count below
    // depends on.
    test::TempDir dir;
    const std::string ini = dir.file("vorta.ini");
    test::write_file(ini, std::string("[MORVEL]\n") + c.line + "\n");
    set_ini_file(ini.c_str(), "VORTA");
    read_design_settings_once();
    EXPECT_EQ(max_symbols(), c.symbols);
    EXPECT_EQ(capacity_limits().max_launch_fields, c.launch_fields);
    EXPECT_EQ(capacity_limits().max_layers, c.layers);
    EXPECT_EQ(capacity_limits().material_reserve, c.reserve);
    const std::string log = test::read_file(dir.log_path());
    if (c.logged) {
      // The key ends at the first space or equals sign: "MAX_LAUNCHFIELDS=12x" gives
      // "MAX_LAUNCHFIELDS", so the log must contain "Settings: MAX_LAUNCHFIELDS=".
      const std::string key(c.line, std::strcspn(c.line, " ="));
      EXPECT_NE(log.find("Settings: " + key + "="), std::string::npos) << log;
      EXPECT_NE(log.find("keeping"), std::string::npos) << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
  // Drops the limits of the last row so that later tests do not run with them.
  reset_design_settings();
  reset_settings();
}

}  // namespace
}  // namespace dibx

namespace dibx {
namespace {

// Returns heap data that the caller owns until it is stored in a circuit. The count of 3 leaves
// out samples[0], which only fills the unused place before the first sample.
UserData* loaded_data() {
  auto* data = new UserData;
  userdata_init(data);
  const double samples[] = {0.0, 1.0, 2.0, 3.0};  // 1-based: samples[1..3]
  EXPECT_EQ(userdata_from_samples(data, 3, 0.0, 1.0, samples), 1);
  return data;
}

// Loaded user data belongs to the circuit that loaded it: freeing releases it (the sanitizer
// build reports a leak otherwise) and a copy starts without it.
TEST(CircuitFree, ReleasesLoadedUserDataAndCopiesDoNotShareIt) {
  test::TempDir dir;
  CircuitPtr source(circuit_create());
  // One holder of each kind is filled: a monitor, a taper and a profile. Two of the slots are not
  // the first in their array, so a release that looks at slot 0 alone would leak.
  source->monitor_count = 1;
  source->monitors[1].data[2] = loaded_data();
  source->user_taper_data[0] = loaded_data();
  source->user_profile_data[3] = loaded_data();
  // Both circuits are freed at the end of the test, the copy first. A pointer present in both
  // would be freed twice.
  CircuitPtr copy(circuit_create());
  circuit_copy(*copy, *source);
  EXPECT_EQ(copy->monitors[1].data[2], nullptr);
  EXPECT_EQ(copy->user_taper_data[0], nullptr);
  EXPECT_EQ(copy->user_profile_data[3], nullptr);
}

}  // namespace
}  // namespace dibx
