#include "geometry/grating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/component_props.h"
#include "geometry/taper.h"
#include "tests/geometry/geometry_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_segment;

// User taper n of the design as a grating with the given period; uniform, linear chirp 0.
UserFunction& grating(Circuit& design, int n, double period, int profile = 0) {
  UserFunction& uf = design.user_tapers[n - 1];
  uf.type = UF_GRATING;
  uf.gr_profile_type = profile;
  uf.gr_apodization_type = APOD_UNIFORM;
  uf.gr_chirp_type = CHIRP_LINEAR;
  set_param(uf.gr_period, period);
  set_param(uf.gr_duty, 0.5);
  set_param(uf.gr_bias, 0);
  set_param(uf.gr_phase, 0);
  set_param(uf.gr_apodization_coef, 0);
  set_param(uf.gr_chirp_coef, 0);
  return uf;
}

TEST(Grating, SineAndRectangularProfiles) {
  test::GeometryDesign d;
  grating(*d, 1, 0.5);
  // length 1: d = t.
  const double sine[][2] = {{0, 0}, {0.125, 1}, {0.25, 0}, {0.375, -1}};
  for (const auto& c : sine) {
    SCOPED_TRACE(c[0]);
    EXPECT_NEAR(grating_value(1, c[0], 1), c[1], 1e-15);
  }
  UserFunction& rect = grating(*d, 2, 1, 1);
  set_param(rect.gr_duty, 0.3);
  set_param(rect.gr_bias, 0.5);
  EXPECT_DOUBLE_EQ(grating_value(2, 0.1, 1), 1.5);
  EXPECT_DOUBLE_EQ(grating_value(2, 0.5, 1), -0.5);
  // A quarter period of phase shifts the square wave by 0.25.
  set_param(rect.gr_phase, 90);
  EXPECT_DOUBLE_EQ(grating_value(2, 0.1, 1), -0.5);
  EXPECT_DOUBLE_EQ(grating_value(2, 0.8, 1), 1.5);
  // Period 0: no modulation.
  set_param(rect.gr_period, 0);
  EXPECT_EQ(grating_value(2, 0.1, 1), 0);
}

TEST(Grating, SquareWave) {
  const double cases[][2] = {{0, 1},     {0.29, 1}, {0.3, -1}, {0.99, -1}, {-0.2, -1},
                             {-1.2, -1}, {2.5, -1}, {1.0, 1},  {-1.0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(square_wave(c[0], 0.3), c[1]);
  }
}

TEST(Grating, ApodizationLaws) {
  const double ts[] = {0, 0.1, 0.25, 0.3, 0.5};
  struct Case {
    const char* name;
    int type;
    double coef;
    double values[5];
  } cases[] = {
      {"cosine", APOD_COSINE, 0.5, {0, 0.587785, 1, 1, 1}},
      {"cosine squared", APOD_COSINE_SQUARED, 0.5, {0, 0.345492, 1, 1, 1}},
      {"tanh", APOD_TANH, 2, {0, 0.394127, 0.790013, 0.864762, 1}},
      {"tanh without coefficient", APOD_TANH, 0, {0, 0.2, 0.5, 0.6, 1}},
      {"blackman", APOD_BLACKMAN, 0.16, {0, 0.047838, 0.362069, 0.529749, 1}},
      {"uniform", APOD_UNIFORM, 7, {1, 1, 1, 1, 1}},
      {"unknown", 9, 0.5, {0, 0, 0, 0, 0}},
      // Degenerate coefficients: the limits, never NaN or infinity.
      {"cosine with c = 1", APOD_COSINE, 1, {0, 1, 1, 1, 1}},
      {"cosine squared with c = 1", APOD_COSINE_SQUARED, 1, {0, 1, 1, 1, 1}},
      {"blackman with c = -1", APOD_BLACKMAN, -1, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(std::string(c.name) + " at t " + std::to_string(ts[i]));
      EXPECT_NEAR(apodization(c.type, ts[i], c.coef), c.values[i], 1e-6);
      // Symmetric about the middle.
      EXPECT_NEAR(apodization(c.type, 1 - ts[i], c.coef), c.values[i], 1e-6);
    }
  }
  // Beyond the segment the cosine law with c = 1 stays 0.
  EXPECT_EQ(apodization(APOD_COSINE, 1.5, 1), 0);
  EXPECT_EQ(apodization(APOD_COSINE, -0.5, 1), 0);
}

TEST(Grating, ChirpAndApodizationFunctions) {
  test::GeometryDesign d;
  UserFunction& g = grating(*d, 1, 1);
  set_param(g.gr_chirp_coef, 0.1);
  set_param(g.gr_bias, 1);
  // Period 0.95 at t 0 and 1.05 at t 1: with bias 1 and phase 0, the sine of 2 pi d / P.
  EXPECT_NEAR(grating_value(1, 1, 2), 1 + std::sin(2 * M_PI * 2 / 1.05), 1e-12);
  // Apodization by user taper 2, itself a grating evaluated with t as the distance.
  UserFunction& a = grating(*d, 2, 4);
  set_param(a.gr_bias, 0.5);
  g.gr_apodization_type = 4 + 2;
  const double amplitude = 0.5 + std::sin(2 * M_PI * 0.25 / 4);
  EXPECT_NEAR(grating_value(1, 0.25, 1), amplitude * (1 + std::sin(2 * M_PI * 0.25 / 0.975)),
              1e-12);
  // The switch turns every grating off.
  set_grating_switch(1);
  EXPECT_EQ(grating_value(1, 0.25, 1), 0);
  Component& s = add_segment(*d, 0, 0, 0, 10, 2);
  set_param(s.endpoints[kEnd].width, 3);
  s.segment.width_taper = TAPER_USER_1;
  EXPECT_EQ(component_width(s, 3.3), 2);
}

TEST(Grating, UserFunctionNumbersOutOfRangeOrCyclic) {
  test::TempDir dir;
  test::GeometryDesign d;
  UserFunction& g = grating(*d, 1, 1);
  g.gr_chirp_type = 17;
  test::expect_error([] { grating_value(1, 0.5, 1); }, "Invalid user taper 17.");
  g.gr_chirp_type = CHIRP_LINEAR;
  g.gr_apodization_type = -2;
  test::expect_error([] { grating_value(1, 0.5, 1); }, "Invalid user taper -6.");
  // A grating apodized by itself: stopped after max_user_functions levels.
  g.gr_apodization_type = 4 + 1;
  test::expect_error([] { grating_value(1, 0.5, 1); }, "Invalid user taper 1.");
  // Two gratings chirping each other.
  g.gr_apodization_type = APOD_UNIFORM;
  g.gr_chirp_type = 2;
  UserFunction& h = grating(*d, 2, 1);
  h.gr_chirp_type = 1;
  test::expect_error([] { grating_value(2, 0.5, 1); }, "Invalid user taper 2.");
  // Untrapped: the value 0 and the process goes on.
  testing::internal::CaptureStdout();
  EXPECT_EQ(grating_value(2, 0.5, 1), 0);
  testing::internal::GetCapturedStdout();
  // Nothing of the failed evaluations stays behind: without the cycle, the value again.
  h.gr_chirp_type = CHIRP_LINEAR;
  EXPECT_NEAR(grating_value(2, 0.125, 2), 1, 1e-15);
}

TEST(Grating, SegmentGratingLooksAtIndexWidthHeight) {
  test::GeometryDesign d;
  grating(*d, 3, 1);
  grating(*d, 5, 1);
  Component& s = add_segment(*d, 0, 0, 0, 10);
  EXPECT_EQ(segment_grating(s, *d), -1);
  s.segment.height_taper = TAPER_USER_1 + 4;
  EXPECT_EQ(segment_grating(s, *d), 4);
  s.segment.width_taper = TAPER_USER_1 + 1;  // not a grating
  EXPECT_EQ(segment_grating(s, *d), 4);
  s.segment.index_taper = TAPER_USER_1 + 2;
  EXPECT_EQ(segment_grating(s, *d), 2);
  s.segment.index_taper = TAPER_USER_1 + 16;  // beyond the table
  EXPECT_EQ(segment_grating(s, *d), 4);
  Component& m = test::add_component(*d, kMark);
  EXPECT_EQ(segment_grating(m, *d), -1);
}

// A segment from z0 to z1 with a profile, its width taper `taper`.
Component& piece(Circuit& design, double z0, double z1, int taper) {
  Component& s = add_segment(design, 0, z0, 0, z1);
  s.profile_type = 1;
  s.segment.width_taper = taper;
  return s;
}

TEST(Grating, SectionsBetweenExtentBoundaries) {
  test::TempDir dir;
  test::GeometryDesign d;
  UserFunction& g = grating(*d, 1, 0.5);
  set_param_text(g.gr_duty, "duty", 0);
  symtab_set_value(circuit_symbols(*d), "duty", 0.25);
  grating(*d, 2, 0.7);
  piece(*d, 0, 10, TAPER_LINEAR);
  piece(*d, 10, 30, TAPER_USER_1);
  piece(*d, 10, 20, TAPER_USER_1 + 1);              // stacked, another grating
  piece(*d, 5, 25, TAPER_NONE).electrode_type = 1;  // does not take part
  test::add_component(*d, kMark);
  std::vector<GratingSection> sections;
  testing::internal::CaptureStdout();
  const int count = grating_sections(*d, sections);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(count, 3);
  EXPECT_EQ(printed, "\nWarning: different tapers found in grating section\n");
  struct Expected {
    double z0, z1;
    int has;
    double period;
    std::vector<int> components;
  } expected[] = {{0, 10, 0, 0, {1}}, {10, 20, 1, 0.5, {2, 3}}, {20, 30, 1, 0.5, {2}}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const GratingSection& s = sections[i];
    EXPECT_EQ(s.z_start, expected[i].z0);
    EXPECT_EQ(s.z_end, expected[i].z1);
    EXPECT_EQ(s.has_grating, expected[i].has);
    EXPECT_EQ(s.period, expected[i].period);
    ASSERT_EQ(s.component_count, static_cast<int>(expected[i].components.size()));
    ASSERT_EQ(s.components.size(), expected[i].components.size() + 1);
    EXPECT_EQ(s.components[0].number, 0);
    for (std::size_t k = 0; k < expected[i].components.size(); ++k) {
      EXPECT_EQ(s.components[k + 1].number, expected[i].components[k]);
      EXPECT_EQ(s.components[k + 1].circuit, &*d);
    }
  }
  // The duty cycle is evaluated in the design's symbols.
  EXPECT_EQ(sections[1].duty, 0.25);
}

TEST(Grating, OneSharedRangeGivesOneSection) {
  test::GeometryDesign d;
  piece(*d, 0, 10, TAPER_LINEAR);
  piece(*d, 0, 10, TAPER_NONE);
  std::vector<GratingSection> sections;
  ASSERT_EQ(grating_sections(*d, sections), 1);
  EXPECT_EQ(sections[0].component_count, 2);
  EXPECT_EQ(sections[0].has_grating, 0);
  // Nothing that takes part: no sections.
  CircuitPtr empty(circuit_create());
  EXPECT_EQ(grating_sections(*empty, sections), 0);
  EXPECT_TRUE(sections.empty());
}

}  // namespace
}  // namespace dibx
