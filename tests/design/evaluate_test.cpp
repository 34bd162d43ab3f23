#include "design/evaluate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/component.h"
#include "circuit/layer_tables.h"
#include "circuit/lifetime.h"
#include "circuit/param.h"
#include "materials/material_list.h"
#include "runtime/error.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_component;

// Every parameter the evaluation pass covers for a component, by type.
std::vector<Param*> component_params(Component& c) {
  std::vector<Param*> p = {&c.background_index,    &c.background_alpha, &c.simulated_bend_radius,
                           &c.electrode_parameter, &c.sidewall_angle,   &c.reference_angle};
  for (int e = 0; e < c.endpoint_count; ++e) {
    EndPoint& end = c.endpoints[e];
    p.insert(p.end(), {&end.delta, &end.alpha, &end.width, &end.height, &end.x, &end.y, &end.z,
                       &end.n2_index, &end.n2_alpha, &end.n2_scoef, &end.dsp_wref, &end.dsp_w0,
                       &end.x_ref.offset, &end.y_ref.offset, &end.z_ref.offset});
  }
  switch (c.type) {
    case kSegment:
      p.insert(p.end(), {&c.segment.arc_radius, &c.segment.arc_iangle, &c.segment.arc_fangle,
                         &c.segment.euler_psi});
      break;
    case kPolygon:
      p.insert(p.end(), {&c.polygon.xscale, &c.polygon.zscale, &c.polygon.angle});
      break;
    case kLens:
      p.insert(p.end(), {&c.lens.rfront, &c.lens.rback, &c.lens.tcenter, &c.lens.angle});
      break;
    case kMark:
      p.push_back(&c.mark.thickness);
      break;
    case kTimeMonitor: {
      TimeMonitorPart& t = c.time_monitor;
      p.insert(p.end(), {&t.phi, &t.theta, &t.xsize, &t.ysize, &t.zsize, &t.length, &t.dx, &t.dy,
                         &t.dz, &t.fmin, &t.fmax, &t.df});
      break;
    }
    default:
      break;
  }
  return p;
}

std::vector<Param*> launch_params(LaunchField& l) {
  return {&l.launch_background_index,
          &l.launch_delta,
          &l.launch_neff,
          &l.launch_angle,
          &l.launch_theta,
          &l.launch_width,
          &l.launch_height,
          &l.launch_length,
          &l.launch_position,
          &l.launch_position_y,
          &l.launch_position_z,
          &l.launch_power,
          &l.launch_phase,
          &l.launch_polarizer_angle,
          &l.launch_polarizer_azimuth,
          &l.launch_polarizer_ellipticity,
          &l.launch_polarizer_jm11r,
          &l.launch_polarizer_jm11i,
          &l.launch_polarizer_jm12r,
          &l.launch_polarizer_jm12i,
          &l.launch_polarizer_jm21r,
          &l.launch_polarizer_jm21i,
          &l.launch_polarizer_jm22r,
          &l.launch_polarizer_jm22i,
          &l.fdtd_currentdirection_x,
          &l.fdtd_currentdirection_y,
          &l.fdtd_currentdirection_z,
          &l.fdtd_wavelength,
          &l.fdtd_ramp_time,
          &l.fdtd_ramp_off_time,
          &l.fdtd_delay_time,
          &l.fdtd_shutoff_time,
          &l.fdtd_chirp_coef};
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
  Monitor& m = d->monitors[1];
  params.insert(params.end(), {&m.monitor_background_index, &m.monitor_delta, &m.monitor_neff,
                               &m.monitor_width, &m.monitor_height, &m.monitor_position_y});
  d->launch_count = 1;
  for (Param* p : launch_params(d->launch_fields[1])) params.push_back(p);
  ASSERT_EQ(circuit_add_layer_table(*d), 1);
  d->layer_tables[0].layer_count = 2;
  for (int k = 1; k <= 2; ++k) {
    Layer& layer = d->layer_tables[0].layers[k];
    params.insert(params.end(), {&layer.height, &layer.index, &layer.alpha});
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
       "invalid expression: nope."},
      {"text symbol",
       [](Circuit& d) { set_param_text(circuit_component(&d, 1)->mark.thickness, "file", 0); },
       "invalid expression: file."},
      {"circular symbol",
       [](Circuit& d) { set_param_text(circuit_component(&d, 1)->sidewall_angle, "loop", 0); },
       "invalid expression: loop."},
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
         medium_set_nonlinear(m.mu, &term, 1);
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
    EXPECT_EQ(grating_taper_switch(), c.expected);
  }
}

}  // namespace
}  // namespace dibx
