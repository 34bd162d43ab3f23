/*
 * Feeds design text to the reader and compares the resulting circuit, or the line and message of
 * the error, with what is expected. One group of tests loads a fixture or short texts and looks at
 * the stored fields; another runs tables of broken texts through expect_parse_error. The last test
 * goes through circuit_read, which adds a file extension, command-line assignments and the removal
 * of temporary files. Capacity limits and the reader state outlive a single read, so tests that
 * depend on them set or reset them first. Numbers stay as values and expressions stay as
 * unevaluated text, which is why checks alternate between value and text.
 */
#include "design/reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "circuit/text_blocks.h"
#include "design/design_keys.h"
#include "materials/material_list.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "tests/design/design_reading.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::expect_parse_error;
using test::read_design;

std::string fixture(const char* name) { return std::string(DIBX_FIXTURES) + "/design/" + name; }

// Dereferences without a null check, so n must be the number of an existing component; numbering
// starts at 1. Tests assert the component count or a non-null circuit before calling it.
const Component& component(const CircuitPtr& c, int n) { return *circuit_component(c.get(), n); }

// ASSERT guards the counts and pointers that later lines index or dereference, since a failed
// ASSERT leaves the test at once. EXPECT checks single fields, so one wrong key does not hide the
// others.
TEST(DesignReader, ReadsEveryBlockOfTheFixture) {
  test::TempDir dir;
  CircuitPtr c(circuit_create());
  // circuit_load reports success as 1 and failure as 0.
  ASSERT_EQ(circuit_load(c.get(), fixture("every_block.ind").c_str()), 1);

  // Symbols, with height and alpha added, and comments cut.
  const SymbolTable symbols = circuit_symbols(*c);
  // The right side of a symbol is not evaluated on reading: a plain 4 shows up in value, while
  // 2*width is kept as text even though width is already known.
  EXPECT_EQ(symtab_get_record(symbols, "width").record.value, 4.0);
  EXPECT_STREQ(symtab_get_record(symbols, "len").record.text, "2*width");
  EXPECT_STREQ(symtab_get_record(symbols, "comment_text").record.text, "a");
  EXPECT_TRUE(symtab_get_record(symbols, "height").found);
  EXPECT_TRUE(symtab_get_record(symbols, "alpha").found);

  ASSERT_EQ(c->index_tensor_count, 1);
  EXPECT_EQ(c->index_tensors[0].index[0].value, 1.5);
  EXPECT_EQ(c->index_tensors[0].alpha[0].value, 0.1);
  EXPECT_STREQ(c->index_tensors[0].index[8].text, "len");

  ASSERT_EQ(c->layer_table_count, 1);
  // The base of the numbering depends on the list. Tables count from 0, but the layers of a table
  // count from 1, so two layers sit in layers[1] and layers[2]. Electrode layers further down
  // count from 0.
  const LayerTable& table = c->layer_tables[0];
  ASSERT_EQ(table.layer_count, 2);
  EXPECT_EQ(table.layers[1].index.value, 3.4);
  EXPECT_EQ(table.layers[1].alpha.value, 0.5);
  EXPECT_STREQ(table.layers[2].height.text, "width");
  ASSERT_EQ(c->layer_taper_count, 1);
  // In a layer taper the taper name stays as text. The taper keys of a segment turn such a name
  // into a number instead, for example index_taper = TAPER_QUADRATIC into 2.
  EXPECT_STREQ(c->layer_tapers[0].layers[1].alpha.text, "TAPER_QUADRATIC");

  ASSERT_NE(c->electrode_layers, nullptr);
  ASSERT_EQ(c->electrode_layers->count, 2);
  EXPECT_EQ(c->electrode_layers->layers[0].n0.value, 1.45);
  EXPECT_EQ(c->electrode_layers->layers[1].epsx.value, 11.7);
  EXPECT_EQ(c->electrode_layers->layers[1].ry.value, 0.25);

  ASSERT_EQ(material_list_count(c->materials), 2);
  // Materials are fetched by the number used in the design, starting at 1, not by a zero-based
  // position.
  const Material& sin = *material_list_get(c->materials, 1);
  EXPECT_STREQ(sin.name, "SiN");
  EXPECT_EQ(sin.eps.inf.value, 2.1);
  ASSERT_EQ(sin.eps.num_dsp, 1);
  EXPECT_EQ(sin.eps.dsp[0].a, 2);
  EXPECT_EQ(sin.eps.dsp[0].c.value, 1.2);
  EXPECT_EQ(sin.eps.chi3.value, 1e-20);
  const Material& magnetic = *material_list_get(c->materials, 2);
  // eps and mu keep separate term counts, so a term given for mu must leave the count of eps at 0.
  EXPECT_EQ(magnetic.eps.num_nl3, 0);
  ASSERT_EQ(magnetic.mu.num_nl3, 1);
  EXPECT_EQ(magnetic.mu.nl3[0].c.value, 2.0);

  // The slot is one below the number written in the design: user_taper 1 is stored in
  // user_tapers[0] and user_taper 3 in user_tapers[2].
  const UserFunction& expression = c->user_tapers[0];
  EXPECT_EQ(expression.type, 2);
  EXPECT_STREQ(expression.source, "x^2");
  EXPECT_EQ(expression.xpoints.value, 51.0);
  EXPECT_EQ(expression.xmin, -2.0);
  const UserFunction& grating = c->user_tapers[2];
  EXPECT_EQ(grating.type, 3);
  EXPECT_EQ(grating.gr_apodization_type, 6);  // APOD_USER_2
  EXPECT_EQ(grating.gr_duty.value, 0.3);
  EXPECT_EQ(c->user_profiles[1].type, 1);
  EXPECT_STREQ(c->user_profiles[1].source, "prof.dat");

  EXPECT_STREQ(c->scan_info[0].variable, "width");
  EXPECT_STREQ(c->scan_info[0].precmd, "echo start");
  EXPECT_EQ(c->scan_info[0].increment, 0.5);
  // A null variable marks a scan entry that holds no scan, so code that walks scan_info has to
  // test the pointer before using the name.
  EXPECT_EQ(c->scan_info[1].variable, nullptr);

  ASSERT_EQ(c->component_count, 9);
  const Component& s1 = component(c, 1);
  EXPECT_EQ(s1.structure, 1);
  EXPECT_EQ(s1.profile_type, 1);
  EXPECT_STREQ(s1.comp_name, "input guide");
  EXPECT_EQ(s1.segment.width_taper, 1);
  EXPECT_EQ(s1.endpoints[kBegin].height.value, 1.2);
  EXPECT_STREQ(s1.endpoints[kEnd].height.text, "height");
  // A relative coordinate keeps its kind, target and offset in the reference. The offset may
  // itself be an expression, here the symbol len, and is stored unevaluated.
  EXPECT_EQ(s1.endpoints[kEnd].z_ref.kind, kCoordRelative);
  EXPECT_STREQ(s1.endpoints[kEnd].z_ref.offset.text, "len");
  // Both end points must agree. The index 1 is the number of the material named SiN checked above,
  // so the name has been resolved to a number as well as stored.
  for (const EndPoint& p : s1.endpoints) {
    EXPECT_STREQ(p.mat_name, "SiN");
    EXPECT_EQ(p.mat_index, 1);
    EXPECT_EQ(p.n2_index.value, 2e-20);
  }
  const Component& s2 = component(c, 2);
  EXPECT_EQ(s2.segment.position_taper, -1);
  EXPECT_EQ(s2.segment.width_taper, 4);
  EXPECT_EQ(s2.segment.arc_type, 2);
  EXPECT_EQ(s2.segment.orientation, 1);
  EXPECT_EQ(s2.combine_mode, 1);
  EXPECT_EQ(s2.width_measure, 2);
  EXPECT_EQ(s2.delta_tensor, 0);
  // A reference names its target by component number and by which end of that component it
  // attaches to.
  EXPECT_EQ(s2.endpoints[kBegin].y_ref.component, 1);
  EXPECT_EQ(s2.endpoints[kBegin].y_ref.end, kEnd);
  EXPECT_EQ(s2.endpoints[kEnd].x_ref.kind, kCoordAngle);
  EXPECT_EQ(s2.endpoints[kEnd].x_ref.offset.value, 30.0);

  const Component& poly = component(c, 3);
  EXPECT_EQ(poly.color, -2);
  // The points of a polygon count from 0, so with a count of 3 the last one is points[2].
  ASSERT_EQ(poly.polygon.count, 3);
  EXPECT_EQ(poly.polygon.points[2].x, 1.0);
  EXPECT_EQ(poly.polygon.points[2].z, 2.25);
  EXPECT_EQ(poly.polygon.xscale.value, 2.0);
  EXPECT_EQ(poly.polygon.zscale.value, 1.0);

  EXPECT_EQ(component(c, 4).lens.shape, 1);
  EXPECT_EQ(component(c, 4).lens.rfront.value, 20.0);
  // An infinite radius is kept as the text -inf rather than turned into a floating-point infinity.
  EXPECT_STREQ(component(c, 4).lens.rback.text, "-inf");
  EXPECT_EQ(component(c, 5).mark.thickness.value, 0.5);

  const TimeMonitorPart& power = component(c, 6).time_monitor;
  EXPECT_EQ(power.type, 2);
  EXPECT_EQ(power.monitoroutputmask, 0x80);
  EXPECT_EQ(power.monitoroutputformat, 2);
  EXPECT_STREQ(power.monitor_file, "mode.m00");
  EXPECT_STREQ(power.ysize.text, "default");
  const TimeMonitorPart& extended = component(c, 7).time_monitor;
  // The mask combines bits: 6 is 2 + 4, so two outputs are selected, whereas 0x80 above is a
  // single bit.
  EXPECT_EQ(extended.monitoroutputmask, 6);
  EXPECT_EQ(extended.frequencyanalysis, 2);
  EXPECT_EQ(extended.overlap_type, 2);

  const Component& region = component(c, 8);
  ASSERT_EQ(region.region.local_symbols->count, 2);
  EXPECT_STREQ(region.region.local_symbols->entries[1].text, "w*2");
  // The region is component 8 itself, so its end is placed relative to its own begin or end. A
  // component may refer to itself while its block is still being read.
  EXPECT_EQ(region.endpoints[kEnd].x_ref.component, 8);
  const Component& ref = component(c, 9);
  EXPECT_STREQ(ref.reference.indfile, "sub.ind");
  EXPECT_EQ(ref.endpoints[kBegin].z_ref.component, 4);
  EXPECT_EQ(ref.reference.local_symbols->count, 1);

  ASSERT_EQ(c->pathway_count, 1);
  // Pathways, monitors and launch fields are stored at their design number, so the first of each
  // is at index 1 although the count is 1.
  ASSERT_EQ(c->pathways[1].count, 2);
  EXPECT_EQ(c->pathways[1].components[1], 2);
  ASSERT_EQ(c->monitor_count, 1);
  EXPECT_EQ(c->monitors[1].monitor_type, 3);
  EXPECT_EQ(c->monitors[1].monitor_component, 3);
  EXPECT_STREQ(c->monitors[1].monitor_layers, "1,2");
  ASSERT_EQ(c->launch_count, 1);
  EXPECT_EQ(c->launch_fields[1].launch_type, 3);
  EXPECT_STREQ(c->launch_fields[1].fdtd_wavelength.text, "lambda");
  EXPECT_EQ(c->launch_fields[1].launch_polarizer_jm22r.value, 0.5);

  ASSERT_NE(c->text_blocks, nullptr);
  const TextBlock& notes = c->text_blocks->blocks.at(0);
  EXPECT_EQ(notes.name, "notes");
  // The body of a text block is kept character for character: the # does not start a comment, the
  // leading tab survives and each line keeps its newline.
  EXPECT_EQ(notes.text, "first line # not a comment here\n\tsecond line\n");
  // Only a positive line number is required, so the fixture can grow without this check changing.
  EXPECT_GT(notes.line, 0);
}

// Keys of component blocks land in their own fields.
// The one lookup a block line takes finds every key a type accepts, by the rules: the type's
// own keys, then the common ones, then the end-point keys with or without "begin."/"end.";
// and nothing else.
TEST(DesignReader, EveryKeyOfEveryTypeIsFoundAndNothingElse) {
  // Stepping an int from the first type to the last relies on the component types having
  // consecutive values in that order.
  for (int type = kSegment; type <= kCircuitReference; ++type) {
    SCOPED_TRACE(type);
    for (const Key& key : component_keys(type)) {
      const ComponentKey found = find_component_key(type, key.name);
      // Comparing addresses proves that the lookup returns this very table entry. It would also
      // fail for a second entry of the same name in one table, because the lookup could return
      // only one of them.
      EXPECT_EQ(found.key, &key) << key.name;
      EXPECT_EQ(found.scope, KeyScope::kRecord) << key.name;
    }
    for (const Key& key : common_keys()) {
      // Only a match is asked for here, not this entry, because a key of the type itself comes
      // before a common key of the same name.
      EXPECT_NE(find_component_key(type, key.name).key, nullptr) << key.name;
    }
    for (const Key& key : endpoint_keys()) {
      // Each end-point key is tried with both prefixes, and the scope must tell which end the line
      // will fill. The form without a prefix, which addresses both ends, is exercised by lines
      // such as width = 7 in the next test.
      for (const auto& [prefix, scope] :
           {std::pair{"begin.", KeyScope::kBeginOnly}, std::pair{"end.", KeyScope::kEndOnly}}) {
        const std::string name = std::string(prefix) + key.name;
        const ComponentKey found = find_component_key(type, name);
        EXPECT_EQ(found.key, &key) << name;
        EXPECT_EQ(found.scope, scope) << name;
      }
    }
    // Near misses guard against partial matching: widt is one letter short of width and widthh one
    // too long. A bare prefix with no key after it must not match either.
    for (const char* name : {"", "begin.", "end", "nonsense", "begin.nonsense", "widt", "widthh"}) {
      EXPECT_EQ(find_component_key(type, name).key, nullptr) << name;
    }
  }
  // A key of one type is no key of another.
  EXPECT_NE(find_component_key(kLens, "rfront").key, nullptr);
  // rfront belongs to the lens, so the same name must fail for a mark; the tables of two types are
  // not searched together.
  EXPECT_EQ(find_component_key(kMark, "rfront").key, nullptr);
}

// Each case puts one line into an otherwise empty block and checks the field it fills, which shows
// that a key is wired to the right member and not just recognised.
TEST(DesignReader, ComponentKeysFillTheirFields) {
  using Check = std::function<bool(const Component&)>;
  struct Case {
    const char* block;
    const char* line;
    // The signature passes a const Component, so the auto& of the lambdas becomes a const
    // reference and a check cannot change what it inspects.
    Check check;
  };
  // Named constants end up as numbers: TAPER_USER_3 gives 6, OUTPUT_AMP_PHASE_3D gives 10 and
  // MARK_NONE gives 0. A key without a prefix normally fills both end points, but the coordinate
  // of a polygon fills only the first: z = 5 leaves 5 at the begin and 0 at the end.
  const Case cases[] = {
      {"segment", "index_taper = TAPER_QUADRATIC",
       [](auto& c) { return c.segment.index_taper == 2; }},
      {"segment", "height_taper = TAPER_USER_3",
       [](auto& c) { return c.segment.height_taper == 6; }},
      {"segment", "position_y_taper = 1", [](auto& c) { return c.segment.position_y_taper == 1; }},
      {"segment", "layer_taper = 2", [](auto& c) { return c.segment.layer_taper == 2; }},
      {"segment", "orientation = 1", [](auto& c) { return c.segment.orientation == 1; }},
      {"segment", "extended = 1", [](auto& c) { return c.segment.extended == 1; }},
      {"segment", "euler_psi = 45", [](auto& c) { return c.segment.euler_psi.value == 45; }},
      {"segment", "arc_iangle = a1",
       [](auto& c) { return std::string(c.segment.arc_iangle.text) == "a1"; }},
      {"segment", "arc_fangle = 9", [](auto& c) { return c.segment.arc_fangle.value == 9; }},
      {"polygon", "zscale = 3", [](auto& c) { return c.polygon.zscale.value == 3; }},
      {"polygon", "angle = 10", [](auto& c) { return c.polygon.angle.value == 10; }},
      {"lens", "rback = 7", [](auto& c) { return c.lens.rback.value == 7; }},
      {"lens", "iscircle = 1", [](auto& c) { return c.lens.iscircle == 1; }},
      {"lens", "angle = 5", [](auto& c) { return c.lens.angle.value == 5; }},
      {"mark", "type = MARK_NONE", [](auto& c) { return c.mark.type == 0; }},
      {"time_monitor", "timeaverage = 1", [](auto& c) { return c.time_monitor.timeaverage == 1; }},
      {"time_monitor", "fieldcomponent = 3",
       [](auto& c) { return c.time_monitor.fieldcomponent == 3; }},
      {"time_monitor", "fieldoutputmask = 4",
       [](auto& c) { return c.time_monitor.fieldoutputmask == 4; }},
      {"time_monitor", "fieldoutputformat = OUTPUT_AMP_PHASE_3D",
       [](auto& c) { return c.time_monitor.fieldoutputformat == 10; }},
      {"time_monitor", "forcefft = 1", [](auto& c) { return c.time_monitor.forcefft == 1; }},
      {"time_monitor", "phi = 90", [](auto& c) { return c.time_monitor.phi.value == 90; }},
      {"time_monitor", "theta = 30", [](auto& c) { return c.time_monitor.theta.value == 30; }},
      {"time_monitor", "zsize = 4", [](auto& c) { return c.time_monitor.zsize.value == 4; }},
      {"time_monitor", "length = 2", [](auto& c) { return c.time_monitor.length.value == 2; }},
      {"time_monitor", "dz = 0.1", [](auto& c) { return c.time_monitor.dz.value == 0.1; }},
      {"time_monitor", "df = 0.01", [](auto& c) { return c.time_monitor.df.value == 0.01; }},
      {"time_monitor", "monitor_file_hy = hy.m",
       [](auto& c) { return std::string(c.time_monitor.monitor_file_hy) == "hy.m"; }},
      {"time_monitor", "monitor_file_minor = mi.m",
       [](auto& c) { return std::string(c.time_monitor.monitor_file_minor) == "mi.m"; }},
      {"segment", "priority = 3", [](auto& c) { return c.priority == 3; }},
      {"segment", "mask_layer = 4", [](auto& c) { return c.mask_layer == 4; }},
      {"segment", "electrode_type = 2", [](auto& c) { return c.electrode_type == 2; }},
      {"segment", "background_index = 1.5",
       [](auto& c) { return c.background_index.value == 1.5 && !c.background_index.text[0]; }},
      {"segment", "background_alpha = 0.2",
       [](auto& c) { return c.background_alpha.value == 0.2; }},
      {"segment", "electrode_parameter = 6",
       [](auto& c) { return c.electrode_parameter.value == 6; }},
      {"segment", "sidewall_angle = 80", [](auto& c) { return c.sidewall_angle.value == 80; }},
      {"segment", "reference_angle = 12", [](auto& c) { return c.reference_angle.value == 12; }},
      {"segment", "comment = long text here",
       [](auto& c) { return std::string(c.comment) == "long text here"; }},
      {"segment", "width = 7",
       [](auto& c) { return c.endpoints[0].width.value == 7 && c.endpoints[1].width.value == 7; }},
      {"segment", "end.delta = 0.2",
       [](auto& c) {
         // The end that was not addressed keeps its default, which is the text delta: an
         // expression naming the symbol of that name, not a number.
         return c.endpoints[1].delta.value == 0.2 &&
                c.endpoints[0].delta.text == std::string("delta");
       }},
      {"segment", "begin.alpha = 1",
       [](auto& c) {
         // The same default rule with the ends swapped: begin gets the number 1, while end still
         // refers to the symbol alpha.
         return c.endpoints[0].alpha.value == 1 &&
                c.endpoints[1].alpha.text == std::string("alpha");
       }},
      {"segment", "layer_table = 2",
       [](auto& c) { return c.endpoints[0].layer_table == 2 && c.endpoints[1].layer_table == 2; }},
      {"segment", "end.layer_table = 1",
       [](auto& c) { return c.endpoints[1].layer_table == 1 && c.endpoints[0].layer_table == 0; }},
      {"segment", "n2_alpha = 3", [](auto& c) { return c.endpoints[1].n2_alpha.value == 3; }},
      {"segment", "n2_scoef = 4", [](auto& c) { return c.endpoints[0].n2_scoef.value == 4; }},
      {"segment", "dsp_w0 = 1.3", [](auto& c) { return c.endpoints[1].dsp_w0.value == 1.3; }},
      {"segment", "mat_index = 2",
       [](auto& c) { return c.endpoints[0].mat_index == 2 && c.endpoints[1].mat_index == 2; }},
      {"segment", "mat_name = none", [](auto& c) { return c.endpoints[0].mat_index == 0; }},
      {"segment", "y = 2 rel begin segment 1",
       [](auto& c) {
         // Without a prefix the reference reaches the end point too, with 2 as its offset.
         return c.endpoints[1].y_ref.kind == 1 && c.endpoints[1].y_ref.offset.value == 2;
       }},
      {"segment", "end = attach begin segment 1",
       [](auto& c) {
         // In a segment, end followed by an assignment attaches the end point instead of closing
         // the block. The begin point must stay without a reference.
         return c.endpoints[1].z_ref.kind == 1 && c.endpoints[1].z_ref.end == 0 &&
                c.endpoints[0].z_ref.kind == 0;
       }},
      {"polygon", "z = 5",
       [](auto& c) { return c.endpoints[0].z.value == 5 && c.endpoints[1].z.value == 0; }},
      {"simulation_region", "begin.width = 9",
       [](auto& c) { return c.endpoints[0].width.value == 9; }},
      {"circuit_reference", "indfile = other.ind",
       [](auto& c) { return std::string(c.reference.indfile) == "other.ind"; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    // The line becomes a complete design, for example "segment 1", a tab with "width = 7", then
    // "end". Every case starts a new circuit, so the block is always component 1.
    CircuitPtr c = read_design(std::string(k.block) + " 1\n\t" + k.line + "\nend\n");
    // A failed read ends the whole test here, since there would be no circuit to dereference; the
    // trace above names the line at fault.
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(k.check(component(c, 1)));
  }
}

// The expected line is the one being handled when the problem is noticed. For a block that never
// ends this is the last line of the text, not the line that opened the block.
TEST(DesignReader, ReportsEveryParseErrorWithFileAndLine) {
  test::TempDir dir;
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const std::string long_pathway = [] {
    std::string s = "pathway 1\n";
    for (int i = 0; i < 201; ++i) s += "1\n";
    return s;
  }();
  const std::string twelve_layers = [] {
    std::string s = "electrode_layer_table 0\n";
    for (int i = 0; i < 12; ++i) s += "height_" + std::to_string(i) + " = 1\n";
    return s;
  }();
  // Huge counts with hardly any data must end in the ordinary premature-end error. Numbers in
  // messages can differ from the text: pathway 7 is reported as pathway 1, and user_taper 1 as
  // user_function 0. Components are stricter, and segment 2 as the first block is refused. Layers
  // are expected from height_1 in ordinary tables and tapers, but from height_0 in electrode
  // tables.
  const Case cases[] = {
      {"1x = 2\n", 1, "Invalid symbol name 1x"},
      {"a = 1\nb =\n", 2, "Invalid symbol name b"},
      {"a = 1\nbogus 1\n", 2, "Unknown command \"bogus\" "},
      {"segment 2\nend\n", 1, "Incorrect component number: expecting 1, found 2."},
      {"segment 1\n\n\tfoo = 1\n", 3, "Unknown command \"foo\" "},
      {"time_monitor 1\n\tvolumemonitor = 1\n", 2, "Unknown command \"volumemonitor\" "},
      {"segment 1\n\tx = 1\n", 2, "Premature end of file, segment 1 not completed."},
      {"polygon 1\n\tcount = 100000\n\tpoints =\n\t\t1 2\n", 4,
       "Premature end of file, polygon 1 not completed."},
      {"pathway 7\n1\n", 2, "Premature end of file, pathway 1 not completed."},
      {"monitor 1\n", 1, "Premature end of file, monitor 1 not completed."},
      {"launch_field 1\n", 1, "Premature end of file, launch field 1 not completed."},
      {"text_block 1\n\ttext =\nbody\n", 3, "Premature end of file, text_block 1 not completed."},
      {"material 1\n\tnum_dsp = 1000000000\n\tdelta_1 = 1\n", 3,
       "Premature end of file, material 1 not completed."},
      {"layer_table 0\n\theight_1 = 1\n", 2, "Premature end of file, layer_table 0 not completed."},
      {"layer_taper 0\n", 1, "Premature end of file, layer_taper 0 not completed."},
      {"index_tensor 0\n", 1, "Premature end of file, index_tensor 0 not completed."},
      {"electrode_layer_table 0\n", 1,
       "Premature end of file, electrode layer table 0 not completed."},
      {"user_taper 1\n", 1, "Premature end of file, user_function 0 not completed."},
      {"scan_info 1\n", 1, "Premature end of file, scan_info 0 not completed."},
      {"segment 1\n\tlayer_table = wide\n", 2, "Value \"wide\" should have been an integer."},
      {"segment 1\n\tx = 1 rel end segment\n", 2, "Reference description not complete"},
      {"segment 1\n\tx = 1 deg\n", 2, "Reference description not complete"},
      {"segment 1\n\tx = \n", 2, "Reference description not complete"},
      {"segment 1\n\tx = 1 rol end segment 1\n", 2,
       "Improper symbol in reference description: should be \"rel\", was \"rol\". "},
      {"segment 1\n\tx = 1 rel middle segment 1\n", 2,
       "\n      Attachment must be to either \"begin\" or \"end\", was \"middle\" . "},
      {"segment 1\n\tx = 1 rel end component 1\n", 2,
       "\n      Attachment must be to \"begin\", was \"end\" . "},
      {"segment 1\n\tx = 1 rel end lens 1\n", 2,
       "Unknown component type, should be \"segment\" or \"component\", was \"lens\". "},
      {"segment 1\n\tbegin =\n", 2,
       "\n      Blank reference, reference of the form \"attach end segment 1\" expected"},
      {"segment 1\n\tbegin = join end segment 1\n", 2,
       "Only \"attach\" reference supported in this sense, was \"join\". "},
      {"segment 1\n\tbegin = attach end lens 1\n", 2,
       "Unknown component type, should be \"segment\", was \"lens\". "},
      {"segment 1\n\tbegin = attach top segment 1\n", 2,
       "\n      Attachment must be to either \"begin\" or \"end\", was \"top\" . "},
      {"segment 1\n\tbegin = attach end segment\n", 2, "Reference description not complete"},
      {long_pathway.c_str(), 202, "Maximum pathway length exceeded"},
      {"layer_table 0\n\tindex\n", 2, "Expecting height_1 in layer_table 0"},
      {"layer_taper 0\n\th = 1\n\tnext\n", 3, "Expecting height_2 in layer_taper 0"},
      {"electrode_layer_table 0\n\tepsx\n", 2, "Expecting height_0 in elayer_table 0"},
      {twelve_layers.c_str(), 13, "Maximum number of electrode layers exceeded"},
      {"material 1\n\tcolour = 1\n", 2, "Unknown command \"colour\" "},
      {"monitor 1\n\tlaunch_type = 1\n", 2, "Unknown command \"launch_type\" "},
      {"launch_field 1\n\tmonitor_type = 1\n", 2, "Unknown command \"monitor_type\" "},
      {"user_profile 1\n\tgr_size = 1\n", 2, "Unknown command \"gr_size\" "},
      {"scan_info 2\n\tstop = 1\n", 2, "Unknown command \"stop\" "},
      {"text_block 1\n\ttitle = x\n", 2, "Unknown command \"title\" "},
      {"user_taper 17\n", 1, "Too many user functions."},
      {"user_taper 0\n", 1, "User function number 0 out of range."},
      {"scan_info 3\n", 1, "Scan number 3 out of range."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    expect_parse_error(k.text, k.line, k.message);
  }
}

TEST(DesignReader, CapacityLimitsEndTheRead) {
  test::TempDir dir;
  CapacityLimits limits;
  limits.max_pathways = 1;
  limits.max_monitors = 1;
  limits.max_launch_fields = 1;
  limits.max_layer_tables = 1;
  limits.max_layers = 3;
  limits.max_index_tensors = 1;
  // The limits apply to every later read until they are set again, not only to one circuit.
  set_capacity_limits(limits);
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"pathway 1\nend\npathway 2\n", 3, "Maximum number of pathways exceeded"},
      {"monitor 1\nend\nmonitor 2\n", 3, "Maximum number of monitors exceeded"},
      {"launch_field 1\nend\nlaunch_field 2\n", 3, "Maximum number of launch fields exceeded"},
      {"layer_table 0\nend\nlayer_table 1\n", 3, "Maximum number of layer tables exceeded"},
      {"layer_taper 0\nend\nlayer_taper 1\n", 3, "Maximum number of layer tapers exceeded"},
      {"index_tensor 0\nend\nindex_tensor 1\n", 3, "Maximum number of index tensors exceeded"},
      {"layer_table 0\nh1 = 1\nh2 = 2\nh3 = 3\n", 4, "Maximum number of layers exceeded"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    expect_parse_error(k.text, k.line, k.message);
  }
  // Puts the defaults back. Without this, tests that run afterwards in the same process would fail
  // on their second monitor, pathway or table.
  set_capacity_limits(CapacityLimits{});
}

TEST(DesignReader, OtherErrorsOfLoading) {
  test::TempDir dir;
  const std::string missing = dir.file("missing.ind");
  CircuitPtr c(circuit_create());
  // Only one capture of standard output can be active in GoogleTest, so each one is collected
  // before the next is started.
  testing::internal::CaptureStdout();
  EXPECT_EQ(circuit_load(c.get(), missing.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: can't open input file " + missing + ".\n");
  testing::internal::CaptureStdout();
  // The path is also missing here, yet only the message about the null circuit may appear, so the
  // circuit is checked before the file is opened.
  EXPECT_EQ(circuit_load(nullptr, missing.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError: Internal: NULL Circuit structure.\n");
}

TEST(DesignReader, SymbolsOnlyFile) {
  CircuitPtr c = read_design("# symbols only\nwidth = 3\nlabel = width * 2 ;\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->component_count, 0);
  const SymbolTable symbols = circuit_symbols(*c);
  // Two symbols come from the text, width and label; the other two are height and alpha, which the
  // reader adds with the value 0.
  EXPECT_EQ(symtab_count(symbols), 4);
  EXPECT_EQ(symtab_get_record(symbols, "height").record.value, 0.0);
  EXPECT_EQ(symtab_get_record(symbols, "alpha").record.value, 0.0);
  // The trailing semicolon and the space before it are dropped, while spaces inside the expression
  // stay.
  EXPECT_STREQ(symtab_get_record(symbols, "label").record.text, "width * 2");
}

// The word end has two meanings in a segment: with an assignment it places the end point, while
// alone or followed by the block name it closes the block.
TEST(DesignReader, SegmentEndAssignmentAttachesAndTheBlockGoesOn) {
  CircuitPtr c = read_design(
      "segment 1\nend\nsegment 2\n\tend = attach end segment 1\n\twidth = 2\nend segment\n");
  ASSERT_NE(c, nullptr);
  const Component& s = component(c, 2);
  EXPECT_EQ(s.endpoints[kEnd].x_ref.kind, kCoordRelative);
  EXPECT_EQ(s.endpoints[kEnd].x_ref.component, 1);
  EXPECT_EQ(s.endpoints[kEnd].x_ref.end, kEnd);
  // The width comes after the attach line, so finding it here proves that the attach line did not
  // close the block.
  EXPECT_EQ(s.endpoints[kEnd].width.value, 2.0);
  // Elsewhere any line that starts with end closes the block.
  test::TempDir dir;
  test::expect_parse_error("lens 1\n\tend = 3\n\ttcenter = 2\n", 3, "Unknown command \"tcenter\" ");
}

TEST(DesignReader, AReferenceKeepsTheValueReadBefore) {
  CircuitPtr c = read_design("segment 1\n\tx = 3\n\tbegin.x = 2 rel end segment 1\nend\n");
  ASSERT_NE(c, nullptr);
  const EndPoint& begin = component(c, 1).endpoints[kBegin];
  // The plain x = 3 set both ends. The later reference adds its kind and an offset of 2 next to
  // the stored value without clearing it, and leaves the other end alone.
  EXPECT_EQ(begin.x.value, 3.0);
  EXPECT_EQ(begin.x_ref.kind, kCoordRelative);
  EXPECT_EQ(begin.x_ref.offset.value, 2.0);
  EXPECT_EQ(component(c, 1).endpoints[kEnd].x.value, 3.0);
}

// A line longer than 255 characters is an error at its line, never read as two: a comment
// ending in an assignment sets nothing. 255 characters and a line end are a line.
TEST(DesignReader, LinesLongerThan255CharactersAreErrors) {
  test::TempDir dir;
  const std::string too_long = "Line longer than 255 characters.";
  // The prefix is 245 characters long; the 11 characters of the assignment added below make 256,
  // one more than allowed.
  const std::string comment = "# " + std::string(243, 'c');
  // The lengths are 260, 256 and 257. The last one ends in a carriage return and would be too long
  // even without it.
  for (const std::string& line : {"a = " + std::string(251, '1') + "extra", comment + " width = 40",
                                  comment + " width = 40\r"}) {
    SCOPED_TRACE(line.size());
    expect_parse_error("b = 1\n" + line + "\nc = 2\n", 2, too_long);
    expect_parse_error("b = 1\n" + line, 2, too_long);  // the last line, without a line end
  }
  expect_parse_error("polygon 1\n\tcount = 1\n\tpoints =\n1 " + std::string(300, '2') +
                         "\n\tend points\nend polygon\n",
                     4, too_long);
  // Two characters and 253 more make exactly 255, the longest line accepted.
  const std::string longest = "w = 1\n# " + std::string(253, 'c');
  // A newline, with or without a carriage return, does not count towards the 255, and neither does
  // a lone carriage return at the end of the file.
  for (const std::string& text :
       {longest + "\nv = 3\n", longest + "\r\nv = 3\n", longest, longest + "\r"}) {
    // Only the last eight characters are shown, with controls escaped, because the variants differ
    // just in how they end.
    SCOPED_TRACE(escape_controls(text.substr(text.size() - 8)));
    EXPECT_NE(read_design(text), nullptr);
  }
}

TEST(DesignReader, CommentsAreCutExceptInTextBodiesAndPoints) {
  CircuitPtr c = read_design(
      "w = 1 # a\npolygon 1\n\tcount = 1\n\tpoints =\n3 4 # 9 9\n\tend points\n"
      "\tcomp_name = p # q\nend\n");
  ASSERT_NE(c, nullptr);
  const Component& p = component(c, 1);
  // The space in front of the comment sign goes away together with the comment.
  EXPECT_STREQ(p.comp_name, "p");
  ASSERT_EQ(p.polygon.count, 1);
  // Only the first two numbers of a point line are used; what follows them is ignored, comment
  // sign or not.
  EXPECT_EQ(p.polygon.points[0].x, 3.0);
  EXPECT_EQ(p.polygon.points[0].z, 4.0);
  // A points line is a point, never a comment: without two finite numbers it is an error, not
  // a silent 0 0.
  for (const char* line : {"# 9 9", "nan 1", "1 inf", "1", ""}) {
    SCOPED_TRACE(line);
    test::expect_parse_error(
        std::string("polygon 1\n\tcount = 2\n\tpoints =\n0 0\n") + line + "\n\tend points\nend\n",
        5, "Polygon 1 point 2 needs two finite numbers x z.");
  }
  // A count that is never followed by points leaves the polygon without points.
  CircuitPtr bare = read_design("polygon 1\n\tcount = 5\nend\n");
  ASSERT_NE(bare, nullptr);
  // The count is reset to 0 rather than left at 5, so code that loops over the points never reads
  // ones that were not given.
  EXPECT_EQ(component(bare, 1).polygon.count, 0);
}

TEST(DesignReader, MaterialKeysApplyToTheMediumSelectedLast) {
  // The selected medium is part of the reader state, so the test starts from a reset state and
  // does not depend on what was read before.
  reset_reader_state();
  CircuitPtr c =
      read_design("material 1\n\tmuinf = 2\nend\nmaterial 2\n\tname = second\n\tchi2 = 3\nend\n");
  ASSERT_NE(c, nullptr);
  const Material& second = *material_list_get(c->materials, 2);
  // Material 2 has no key that selects a medium. Its chi2 lands in mu because muinf in material 1
  // selected mu, and neither the end of the block nor the start of the next one resets that.
  EXPECT_EQ(second.mu.chi2.value, 3.0);
  EXPECT_EQ(second.eps.chi2.value, 0.0);
  // The selection survives into the next read.
  CircuitPtr next = read_design("material 1\n\tchi3 = 4\nend\n");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(material_list_get(next->materials, 1)->mu.chi3.value, 4.0);
}

// A name is looked up when its line is read and not again later. Segment 1 comes before the
// material and keeps index 0, while the same line in segment 2 finds material 1.
TEST(DesignReader, MaterialNamesGiveMaterialNumbersDefinedEarlier) {
  CircuitPtr c = read_design(
      "segment 1\n\tmat_name = late\nend\nmaterial 1\n\tname = late\nend\n"
      "segment 2\n\tmat_name = late\nend\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(component(c, 1).endpoints[kBegin].mat_index, 0);
  EXPECT_EQ(component(c, 2).endpoints[kBegin].mat_index, 1);
}

// The clash is only a warning on standard output: the read succeeds and the symbol is stored.
TEST(DesignReader, WarnsAboutSymbolsNamedLikeConstants) {
  test::TempDir dir;
  testing::internal::CaptureStdout();
  CircuitPtr c = read_design("pi = 3\n");
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(symtab_get_record(circuit_symbols(*c), "pi").found);
  EXPECT_EQ(printed,
            "\nSymbol 'pi' is a predefined constant and should not be redefined.\nPlease edit "
            "the symbol table to correct this.\n");
}

// A symbol such as user_taper_2 = taper.dat is turned into a data-file function in slot 1, and the
// symbol is then removed from the table.
TEST(DesignReader, UserFunctionSymbolsBecomeDataFileFunctions) {
  CircuitPtr c = read_design(
      "user_taper_2 = taper.dat\nuser_profile_1 = prof.dat\nuser_taper_3 = other.dat\n"
      "user_taper 3\n\ttype = UF_EXPRESSION\n\texpression = x\nend\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->user_tapers[1].type, 1);
  EXPECT_STREQ(c->user_tapers[1].source, "taper.dat");
  EXPECT_EQ(c->user_profiles[0].type, 1);
  // An explicit block wins over the symbol with the same number: slot 2 keeps the expression x
  // rather than other.dat, and the unused symbol user_taper_3 stays in the table.
  EXPECT_STREQ(c->user_tapers[2].source, "x");
  const SymbolTable symbols = circuit_symbols(*c);
  EXPECT_FALSE(symtab_get_record(symbols, "user_taper_2").found);
  EXPECT_FALSE(symtab_get_record(symbols, "user_profile_1").found);
  EXPECT_TRUE(symtab_get_record(symbols, "user_taper_3").found);
}

// A text that does not fit its field stops the read at its line; one that just fits is kept
// whole.
TEST(DesignReader, TextsLongerThanTheirFieldsAreParseErrors) {
  // Exactly 15 characters, the most that monitor_layers and launch_mode accept; symbol texts go up
  // to 79.
  const std::string fits(15, 'L');
  CircuitPtr c =
      read_design("long = " + std::string(79, 'v') + "\nmonitor 1\n\tmonitor_layers = " + fits +
                  "\nend\nlaunch_field 1\n\tlaunch_mode = " + fits + "\nend\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c->monitors[1].monitor_layers), fits);
  EXPECT_EQ(std::string(c->launch_fields[1].launch_mode), fits);
  EXPECT_EQ(std::string(symtab_get_record(circuit_symbols(*c), "long").record.text),
            std::string(79, 'v'));

  // One character over the limit of 79; the name on the next line is likewise one over its limit
  // of 31.
  const std::string value(80, 'v');
  const std::string name(32, 'n');
  struct Case {
    // Owns its strings, unlike the other tables, because texts and messages are joined from
    // temporaries that a plain pointer would outlive.
    std::string text;
    int line;
    std::string message;
  };
  // The line with 200 characters of text is 207 long, below the limit for a line, so the error
  // must come from the field. Coordinates share the 79-character limit of symbols.
  const Case cases[] = {
      {"a = 1\nlong = " + value + "\n", 2, "Text \"" + value + "\" is longer than 79 characters."},
      {"long = " + std::string(200, 'w') + "\n", 1,
       "Text \"" + std::string(200, 'w') + "\" is longer than 79 characters."},
      {"monitor 1\n\tmonitor_layers = " + fits + "L\nend\n", 2,
       "Text \"" + fits + "L\" is longer than 15 characters."},
      {"launch_field 1\n\tlaunch_mode = 0123456789abcdef\nend\n", 2,
       "Text \"0123456789abcdef\" is longer than 15 characters."},
      {"segment 1\n\tbegin.x = " + value + "\nend\n", 2,
       "Text \"" + value + "\" is longer than 79 characters."},
      {name + " = 1\n", 1, "Name \"" + name + "\" is longer than 31 characters."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    expect_parse_error(k.text, k.line, k.message);
  }
}

// Loads a second text into a circuit that already holds a polygon, a material and a layer table,
// to show that nothing of the first design is left.
TEST(DesignReader, ReadingAgainReplacesTheDesign) {
  CircuitPtr c = read_design(
      "polygon 1\n\tcount = 1\n\tpoints =\n1 2\nend points\nend\n"
      "material 1\nend\nlayer_table 0\nend\n");
  ASSERT_NE(c, nullptr);
  test::FileOnly file_only;
  ASSERT_EQ(circuit_load_text(c.get(), "again.ind", "segment 1\nend\n"), 1);
  EXPECT_EQ(c->component_count, 1);
  EXPECT_EQ(component(c, 1).type, kSegment);
  // With no materials in the new design the list is a null pointer, not an empty list.
  EXPECT_EQ(c->materials, nullptr);
  EXPECT_EQ(c->layer_table_count, 0);
}

// The argument of circuit_read works like a command line: a path, then name=value assignments and
// @files with further symbols. Leading spaces are skipped.
TEST(DesignRead, AppendsTheExtensionAppliesAssignmentsAndDeletesTemporaryFiles) {
  test::TempDir dir;
  const std::string base = dir.file("design");
  std::filesystem::create_directory(dir.file("data"));
  test::write_file(dir.file("data/field.dat"), "1\n");
  // The design sets width to 1 so that the assignment on the command line has something to
  // override.
  test::write_file(base + ".ind",
                   "datapath = " + dir.file("data") + "\ndelta = 0\nwidth = 1\nsegment 1\nend\n");
  test::write_file(dir.file("extra.sym"), "depth = 7\n");
  CircuitPtr c(
      circuit_read(("  " + base + " width=2 label=w+1 @" + dir.file("extra.sym")).c_str()));
  ASSERT_NE(c, nullptr);
  const SymbolTable symbols = circuit_symbols(*c);
  // The assignment is applied over the value from the file, so 2 replaces 1. An expression such as
  // w+1 is stored as text, as in a design file.
  EXPECT_EQ(symtab_get_record(symbols, "width").record.value, 2.0);
  EXPECT_STREQ(symtab_get_record(symbols, "label").record.text, "w+1");
  EXPECT_EQ(symtab_get_record(symbols, "depth").record.value, 7.0);
  EXPECT_EQ(reader_state().read_only, 0);
  // The data path stays in force after circuit_read has returned, so a bare file name is still
  // found in the data directory.
  EXPECT_EQ(data_file_exists("field.dat"), 1);  // found through the design's datapath

  for (const char* name : {"beam.$$$", "keltra.tmp"}) {
    SCOPED_TRACE(name);
    const std::string temporary = dir.file(name);
    test::write_file(temporary, "delta = 0\nwidth = 1\nsegment 1\nend\n");
    // The circuit returned by circuit_read belongs to the caller, which is why it goes straight
    // into a CircuitPtr. A failed read returns null.
    CircuitPtr t(circuit_read(temporary.c_str()));
    EXPECT_NE(t, nullptr);
    // Files with these names are deleted once they have been read, while the circuit built from
    // them stays usable.
    EXPECT_FALSE(std::filesystem::exists(temporary));
  }
  testing::internal::CaptureStdout();
  // The path has no extension, so the message names the file with .ind added, which is what the
  // reader tried to open.
  EXPECT_EQ(circuit_read(dir.file("absent").c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: can't open input file " + dir.file("absent") + ".ind.\n");
  // A directory is no design: a failure that says so, not an empty design.
  std::filesystem::create_directory(dir.file("folder.ind"));
  testing::internal::CaptureStdout();
  // The folder name already ends in .ind, so nothing is appended and the message shows the path as
  // given.
  EXPECT_EQ(circuit_read(dir.file("folder.ind").c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: can't read input file " + dir.file("folder.ind") + ": not a regular file.\n");
}

}  // namespace
}  // namespace dibx
