#include "design/evaluate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "circuit/component.h"
#include "circuit/layer_tables.h"
#include "circuit/lifetime.h"
#include "circuit/param.h"
#include "design/design_keys.h"
#include "design/layout.h"
#include "design/reader.h"
#include "geometry/context.h"
#include "materials/material_list.h"
#include "runtime/error.h"
#include "symbols/predefined.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_component;

// The fields of `record` that the key tables say the pass evaluates (arc rows included).
template <class Record>
void add_evaluated(std::vector<Param*>& out, Record& record, std::span<const Key> keys) {
  for (const Key& key : keys) {
    if (key.eval != Eval::kNever) out.push_back(&key_field<Param>(record, key));
  }
}

// Every parameter the evaluation pass covers for a component: the rows of its tables, and
// the offsets of its coordinate references.
std::vector<Param*> component_params(Component& c) {
  std::vector<Param*> p;
  add_evaluated(p, c, common_keys());
  add_evaluated(p, c, component_keys(c.type));
  for (int e = 0; e < c.endpoint_count; ++e) {
    EndPoint& end = c.endpoints[e];
    add_evaluated(p, end, endpoint_keys());
    add_evaluated(p, end, shared_endpoint_keys());
    p.insert(p.end(), {&end.x_ref.offset, &end.y_ref.offset, &end.z_ref.offset});
  }
  return p;
}

// Runs the evaluation pass alone, as resolution does, and returns what it printed.
std::string evaluate_only(Circuit& design) {
  testing::internal::CaptureStdout();
  set_layout_circuit(&design);
  EXPECT_EQ(run_trapped(
                [&] {
                  circuit_evaluate(design);
                  return 1;
                },
                0),
            1);
  return testing::internal::GetCapturedStdout();
}

// Runs the resolution and returns what it printed.
std::string resolve(Circuit& design, int expected) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(circuit_resolve_layout(&design), expected);
  return testing::internal::GetCapturedStdout();
}

TEST(EvaluationPass, EvaluatesEveryParameterOfEveryRecord) {
  test::TempDir dir;
  CircuitPtr d = test::make_design({"k=4", "w=k"});
  std::vector<Param*> params;
  for (int type :
       {kSegment, kPolygon, kLens, kMark, kTimeMonitor, kSimulationRegion, kCircuitReference}) {
    Component& c = add_component(*d, type);
    if (type == kSegment) c.segment.position_taper = -1;  // an arc: its angles are evaluated
    for (CoordRef* ref : {&c.endpoints[0].x_ref, &c.endpoints[0].y_ref, &c.endpoints[0].z_ref}) {
      ref->kind = kCoordRelative;
    }
    if (c.endpoint_count == 2) c.endpoints[1].z_ref.kind = kCoordAngle;
    for (Param* p : component_params(c)) params.push_back(p);
  }
  // Offsets of absolute coordinates are not evaluated: end.x_ref and end.y_ref stay out.
  for (Component* c : {circuit_component(d.get(), 1), circuit_component(d.get(), 6)}) {
    std::erase(params, &c->endpoints[1].x_ref.offset);
    std::erase(params, &c->endpoints[1].y_ref.offset);
  }
  d->monitor_count = 1;
  add_evaluated(params, d->monitors[1], monitor_keys());
  d->launch_count = 1;
  add_evaluated(params, d->launch_fields[1], launch_keys());
  ASSERT_EQ(circuit_add_layer_table(*d), 1);
  d->layer_tables[0].layer_count = 2;
  for (int k = 1; k <= 2; ++k) add_evaluated(params, d->layer_tables[0].layers[k], layer_keys());
  d->materials = material_list_create(0);
  ASSERT_NE(d->materials, nullptr);
  Material* material = material_list_append(d->materials);
  ASSERT_NE(material, nullptr);
  const DispersionTerm term{};
  ASSERT_TRUE(medium_set_dispersion(material->eps, &term, 1));
  ASSERT_TRUE(medium_set_nonlinear(material->mu, &term, 1));
  for (Medium* m : {&material->eps, &material->mu}) {
    add_evaluated(params, *m, medium_keys());
    add_evaluated(params, m->num_dsp ? m->dsp[0] : m->nl3[0], term_keys());
  }
  for (Param* p : params) set_param_text(*p, "w", -1.0);

  // The references lead nowhere, so only the pass itself can run on this design.
  EXPECT_EQ(evaluate_only(*d), "");
  for (std::size_t i = 0; i < params.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(params[i]->value, 4.0);
    EXPECT_STREQ(params[i]->text, "w");  // the expression stays
  }
  EXPECT_EQ(layout_circuit(), d.get());
  // The design's own symbols keep their expressions.
  EXPECT_STREQ(d->symbols[1].text, "k");
}

TEST(EvaluationPass, SkipsWhatIsNotInUse) {
  test::TempDir dir;
  CircuitPtr d = test::make_design({"delta=0", "alpha=0", "width=1", "height=1"});
  // A straight segment's arc angles, absolute coordinates' offsets, the unused end point of a
  // one-ended component and layer tapers (whose texts name tapers) are left alone.
  Component& segment = add_component(*d, kSegment);
  set_param_text(segment.segment.arc_radius, "undefined", 0.0);
  set_param_text(segment.endpoints[0].x_ref.offset, "undefined", 0.0);
  Component& mark = add_component(*d, kMark);
  set_param_text(mark.endpoints[1].x, "undefined", 0.0);
  ASSERT_EQ(circuit_add_layer_taper(*d), 1);
  d->layer_tapers[0].layer_count = 1;
  set_param_text(d->layer_tapers[0].layers[1].index, "undefined", 0.0);
  EXPECT_EQ(resolve(*d, 1), "");
  EXPECT_EQ(segment.segment.arc_radius.value, 0.0);
  EXPECT_EQ(mark.endpoints[1].x.value, 0.0);
}

TEST(EvaluationPass, DollarIdIsTheComponentNumber) {
  test::TempDir dir;
  CircuitPtr d = test::make_design({"delta=0", "alpha=0", "width=1", "height=1", "n=$id"});
  for (int i = 0; i < 3; ++i) {
    Component& c = add_component(*d, kMark);
    set_param_text(c.endpoints[0].x, "$id", 0.0);
    set_param_text(c.endpoints[0].z, "n", 0.0);  // a symbol naming "$id" is read per component
  }
  EXPECT_EQ(resolve(*d, 1), "");
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(circuit_component(d.get(), i)->endpoints[0].x.value, i);
    EXPECT_EQ(circuit_component(d.get(), i)->endpoints[0].z.value, i);
  }
  EXPECT_FALSE(symtab_find(circuit_symbols(*d), "$id").found);
}

// Constants and single names take a shorter way than other texts; they must come out as the
// evaluator gives them, in every component and after the table changes between passes.
TEST(EvaluationPass, ConstantsAndSingleNamesReadAsTheEvaluatorReadsThem) {
  test::TempDir dir;
  CircuitPtr d = test::make_design(
      {"delta=0", "alpha=0", "width=1", "height=1", "w=2", "h=w*3", "inf=5", "n=$id"});
  double inf = 0.0, not_given = 0.0;
  ASSERT_TRUE(predef_lookup("inf", &inf));
  ASSERT_TRUE(predef_lookup("default", &not_given));
  const std::vector<const char*> texts = {"w", "h", "n", "default", "inf", "2.5e1", "w+0"};
  for (int i = 0; i < 3; ++i) {
    Component& c = add_component(*d, kSegment);
    Param* fields[] = {&c.endpoints[0].x,     &c.endpoints[0].z, &c.endpoints[0].width,
                       &c.endpoints[1].x,     &c.endpoints[1].z, &c.endpoints[1].width,
                       &c.endpoints[0].height};
    for (std::size_t k = 0; k < texts.size(); ++k) set_param_text(*fields[k], texts[k], -7.0);
  }
  for (const double w : {2.0, 7.0}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(resolve(*d, 1), "");
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      const Component& c = *circuit_component(d.get(), i);
      EXPECT_EQ(c.endpoints[0].x.value, w);
      EXPECT_EQ(c.endpoints[0].z.value, 3 * w);
      EXPECT_EQ(c.endpoints[0].width.value, i);
      EXPECT_EQ(c.endpoints[1].x.value, not_given);
      EXPECT_EQ(c.endpoints[1].z.value, inf);  // the predefined constant comes before a symbol
      EXPECT_EQ(c.endpoints[1].width.value, 25.0);
      EXPECT_EQ(c.endpoints[0].height.value, w);
      EXPECT_STREQ(c.endpoints[0].x.text, "w");
    }
    // The next pass sees the new value, with every row moved by a name sorted before them.
    symtab_set_value(circuit_symbols(*d), "w", 7.0);
    symtab_set_value(circuit_symbols(*d), "a", 1.0);
  }
}

// The bits of every component parameter the pass covers, in its order.
std::vector<std::uint64_t> component_values(Circuit& design) {
  std::vector<std::uint64_t> bits;
  for (int n = 1; n <= design.component_count; ++n) {
    for_each_component_param(*circuit_component(&design, n), [&bits](Param& p) {
      std::uint64_t b = 0;
      std::memcpy(&b, &p.value, sizeof b);
      bits.push_back(b);
    });
  }
  return bits;
}

// Reading evaluates only the parameters the reader listed while each record was in cache;
// resolving the same design again walks every parameter. Both give the same numbers: for the
// shipped designs, and for texts that look like what a record holds without being it (an
// explicit "default", "-inf" of a lens, $id, offsets of placed coordinates, local symbols).
TEST(EvaluationPass, ReadingGivesWhatTheFullWalkGives) {
  test::TempDir dir;
  const std::string text =
      "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 2\nw = 3\n"
      "\nsegment 1\n\tbegin.x = w\n\tbegin.z = 0\n\tbegin.width = default\n"
      "\tend.x = 1 rel begin segment 1\n\tend.z = w*$id rel begin segment 1\n"
      "\tend.width = inf\nend segment\n"
      "\nlens 2\n\tbegin.x = 0\n\tbegin.z = 10\n\tbegin.width = 4\n\trback = -inf\n"
      "\trfront = 2*w\nend lens\n"
      "\nmark 3\n\tbegin.x = $id\n\tbegin.z = 20\n\tthickness = width/4\nend mark\n"
      "\nsimulation_region 4\n\tbegin.x = 0\n\tbegin.z = 30\n\tend.z = 40\n"
      "\tlocal_symbols\n\t\tfdtd_dx = 0.05\n\tend local_symbols\nend simulation_region\n";
  std::vector<std::string> files = {dir.file("mixed.ind")};
  test::write_file(files[0], text);
  files.push_back(std::string(DIBX_FIXTURES) + "/design/every_block.ind");
  for (const auto& entry : std::filesystem::directory_iterator(DIBX_SOURCE_DIR "/examples")) {
    if (entry.path().extension() == ".ind") files.push_back(entry.path().string());
  }
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStdout();  // the fixture names data files it does not ship
    CircuitPtr read(circuit_read_file(name.c_str()));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(read, nullptr);
    const std::vector<std::uint64_t> planned = component_values(*read);
    resolve(*read, 1);
    EXPECT_EQ(component_values(*read), planned);
  }
  CircuitPtr mixed(circuit_read_file(files[0].c_str()));
  ASSERT_NE(mixed, nullptr);
  double not_given = 0.0;
  ASSERT_TRUE(predef_lookup("default", &not_given));
  EXPECT_EQ(circuit_component(mixed.get(), 1)->endpoints[0].width.value, not_given);
  EXPECT_EQ(circuit_component(mixed.get(), 3)->endpoints[0].x.value, 3.0);
}

// Of two texts of one record that fail, the message names the first in the pass's order,
// whatever their order in the file.
TEST(EvaluationPass, ReadingReportsTheFirstFailureInThePassOrder) {
  test::TempDir dir;
  const std::string name = dir.file("bad.ind");
  test::write_file(name,
                   "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 2\n"
                   "\nsegment 1\n\tend.width = late+\n\tbegin.width = early+\n"
                   "\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 0\n\tend.z = 1\nend segment\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(CircuitPtr(circuit_read_file(name.c_str())), nullptr);
  // The place follows the message: the component, the key and the line of the file.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: invalid expression: early+.\n  in component 1 (segment), begin.width, " +
                name + " line 8\n");
}

TEST(EvaluationPass, FillsTensorPairsAndMaterialData) {
  test::TempDir dir;
  CircuitPtr d = test::make_design({"n=2", "a=0.25", "k=4"});
  d->index_tensor_count = 2;
  IndexTensor& t = d->index_tensors[1];
  for (int k = 0; k < 9; ++k) set_param(t.index[k], k);
  set_param_text(t.index[8], "n", 0.0);
  set_param_text(t.alpha[1], "a", 0.0);
  d->materials = material_list_create(0);
  Material& m = *material_list_append(d->materials);
  set_param_text(m.eps.inf, "n", 0.0);
  DispersionTerm term{};
  set_param_text(term.delta, "k", 0.0);
  set_param(term.c, 1.0);  // a resonance makes it dispersive, not trivial
  ASSERT_TRUE(medium_set_dispersion(m.eps, &term, 1));
  set_param_text(m.mu.inf, "a", 0.0);
  set_param_text(m.mu.chi2, "k", 0.0);

  EXPECT_EQ(resolve(*d, 1), "");
  EXPECT_EQ(t.evaluated[8].index, 2.0);
  EXPECT_EQ(t.evaluated[1].alpha, 0.25);
  EXPECT_EQ(t.evaluated[3].index, 3.0);
  EXPECT_EQ(m.eps_data.inf, 2.0);
  ASSERT_EQ(m.eps_data.num_dsp, 1);
  EXPECT_EQ(m.eps_data.dsp[0].delta, 4.0);
  EXPECT_EQ(m.eps_data.type, kNdDispersive);
  EXPECT_EQ(m.mu_data.inf, 0.25);
  EXPECT_EQ(m.mu_data.chi2, 4.0);
  EXPECT_EQ(m.mu_data.type, kNdNonlinear);
}

TEST(EvaluationPass, ReportsTheFirstExpressionThatFails) {
  struct Case {
    const char* what;
    void (*spoil)(Circuit&);
    const char* message;
  };
  const Case cases[] = {
      {"component",
       [](Circuit& d) { set_param_text(circuit_component(&d, 1)->endpoints[0].y, "nope", 0); },
       "invalid expression: nope.\n  in component 1 (mark), begin.y\n  the symbol 'nope' is not "
       "defined: define it at the top of the design (nope = ...) or after the file name "
       "(nope=...)"},
      {"text symbol",
       [](Circuit& d) { set_param_text(circuit_component(&d, 1)->mark.thickness, "file", 0); },
       "invalid expression: file.\n  in component 1 (mark), thickness"},
      {"circular symbol",
       [](Circuit& d) { set_param_text(circuit_component(&d, 1)->sidewall_angle, "loop", 0); },
       "invalid expression: loop.\n  in component 1 (mark), sidewall_angle"},
      {"tensor",
       [](Circuit& d) {
         d.index_tensor_count = 1;
         set_param_text(d.index_tensors[0].alpha[5], "nope", 0);
       },
       "invalid expression: nope."},
      {"material term",
       [](Circuit& d) {
         d.materials = material_list_create(0);
         Material& m = *material_list_append(d.materials);
         DispersionTerm term{};
         set_param_text(term.c, "nope", 0);
         EXPECT_TRUE(medium_set_nonlinear(m.mu, &term, 1));
       },
       "invalid expression: nope."},
      {"launch field",
       [](Circuit& d) {
         d.launch_count = 2;
         set_param_text(d.launch_fields[2].fdtd_chirp_coef, "nope", 0);
       },
       "invalid expression: nope."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    CircuitPtr d =
        test::make_design({"delta=0", "alpha=0", "width=1", "height=1", "file=a.dat", "loop=loop"});
    add_component(*d, kMark);
    c.spoil(*d);
    EXPECT_EQ(resolve(*d, 0), std::string("\nError: ") + c.message + "\n");
  }
}

TEST(EvaluationPass, GratingTaperSwitchIsTheRoundedSymbol) {
  struct Case {
    const char* assignment;
    int expected;
  };
  const Case cases[] = {{nullptr, 0},
                        {"disable_grating_tapers=1", 1},
                        {"disable_grating_tapers=2.5", 3},
                        {"disable_grating_tapers=0.4", 0},
                        {"disable_grating_tapers=yes", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment ? c.assignment : "missing");
    test::TempDir dir;
    CircuitPtr d = c.assignment ? test::make_design({c.assignment}) : test::make_design({});
    EXPECT_EQ(resolve(*d, 1), "");
    EXPECT_EQ(grating_switch(), c.expected);
  }
}

}  // namespace
}  // namespace dibx
