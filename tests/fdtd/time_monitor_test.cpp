/*
 * Tests how a design's time monitor components, together with its run symbols, are turned into the
 * records of a TimeMonitorSet, and how classify_time_monitor picks a monitor's type. Most tests
 * walk a table of cases: each builds a small design from "name=value" symbols, adds and adjusts
 * components, makes the design current, constructs the set and compares the resulting records. The
 * design must be complete before the set is constructed, because the constructor does the
 * selecting, defaulting, checking and classifying. Records are numbered from 1, with those from
 * design components first, then the field output monitor, then the whole display monitor. Expected
 * step numbers rest on the test design's run of 400 steps, 40 to a wavelength.
 */
#include "fdtd/time_monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/markers.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_component;
using test::add_time_monitor;
using Symbols = std::vector<std::string>;

// Stops at design_count, not count, so appended monitors, whose element_index is 0, stay out of
// the list. The loop starts at 1 because records are numbered from 1.
std::vector<int> element_indexes(const TimeMonitorSet& set) {
  std::vector<int> out;
  for (int i = 1; i <= set.design_count; ++i) out.push_back(set.monitors[i].element_index);
  return out;
}

// Component numbers count every component, not just monitors: the segment is 1 and the mark is 3,
// so the monitors are 2, 4, 5 and 6. A monitor is kept if its quantity mask meets
// fdtd_monitor_tmask or its spatial mask meets fdtd_monitor_smask; with neither symbol set, all
// four are kept.
TEST(TimeMonitorSet, SelectsMonitorsByTheirMasksInComponentOrder) {
  struct Case {
    Symbols symbols;
    std::vector<int> selected;
  };
  // With tmask=128 (0x80) and smask=0 only component 4 matches. With tmask=0 alone, component 6
  // survives through its spatial mask 0x04. With tmask=1 and smask=0, components 2 and 6 match
  // because their quantity mask of 0 is read as 0x01.
  const Case cases[] = {
      {{}, {2, 4, 5, 6}},
      {{"fdtd_monitor_tmask=0", "fdtd_monitor_smask=0"}, {}},
      {{"fdtd_monitor_tmask=128", "fdtd_monitor_smask=0"}, {4}},
      {{"fdtd_monitor_tmask=0"}, {6}},
      {{"fdtd_monitor_tmask=1", "fdtd_monitor_smask=0"}, {2, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.symbols));
    CircuitPtr design = test::make_design(c.symbols);
    add_component(*design, kSegment);
    add_time_monitor(*design, 0);  // both masks 0: reads as the default quantity
    add_component(*design, kMark);
    add_time_monitor(*design, 0x80);
    add_time_monitor(*design, 0x04);
    add_time_monitor(*design, 0).time_monitor.fieldoutputmask = 0x04;
    set_current_design(design.get());
    const TimeMonitorSet set(design.get(), 0);
    EXPECT_EQ(element_indexes(set), c.selected);
    // Nothing here asks for a field output or whole display monitor, so the total equals the
    // design's own count and both special indexes are -1, the value for "not present".
    EXPECT_EQ(set.count, set.design_count);
    EXPECT_EQ(set.field_output_index, -1);
    EXPECT_EQ(set.wholedisplay_index, -1);
  }
  // 129 is 0x81, so it meets both monitors. The records show that a quantity mask of 0 is stored
  // as 0x01, while a mask that is already set, and the spatial mask 0x1004, come through with
  // their bits intact.
  CircuitPtr design = test::make_design({"fdtd_monitor_tmask=129"});
  add_time_monitor(*design, 0);
  add_time_monitor(*design, 0x81).time_monitor.fieldoutputmask = 0x1004;
  set_current_design(design.get());
  const TimeMonitorSet set(design.get(), 0);
  EXPECT_EQ(set.monitors[1].monitoroutputmask, 0x1u);
  EXPECT_EQ(set.monitors[2].monitoroutputmask, 0x81u);
  EXPECT_EQ(set.monitors[2].fieldoutputmask, 0x1004u);
}

TEST(TimeMonitorSet, EmptyAndNullDesignsHaveNoMonitors) {
  CircuitPtr design = test::make_design({});
  set_current_design(design.get());
  const TimeMonitorSet empty(design.get(), 1);
  EXPECT_EQ(empty.count, 0);
  // The record array exists even when there are no monitors, so an empty set is told by its count
  // and not by a null pointer.
  EXPECT_NE(empty.monitors, nullptr);
  set_current_design(nullptr);
  const TimeMonitorSet none(nullptr, 1);
  EXPECT_EQ(none.count, 0);
  // The starting value 7 is a sentinel: a refused lookup must return false and leave the caller's
  // phi as it was.
  double phi = 7, theta = 7;
  EXPECT_FALSE(none.angles(1, phi, theta));
  EXPECT_EQ(phi, 7);
}

// Appended monitors take the next free numbers after the design's own. The field output monitor
// needs both a prefix and bpm_field_output; the whole display monitor needs its symbol and a
// nonzero constructor argument.
TEST(TimeMonitorSet, AppendsFieldOutputAndWholeDisplayMonitors) {
  struct Case {
    Symbols symbols;
    int want_wholedisplay;
    int count, field_output, wholedisplay;
  };
  const Symbols all = {"prefix=run", "bpm_field_output=1", "fdtd_mpi_wholedisplay=1"};
  // With everything on, the design monitor is 1, field output 2 and whole display 3. Dropping the
  // prefix or bpm_field_output removes field output, and whole display moves up to 2.
  // fdtd_disable_monitors=1 empties the set entirely, the design's own monitor included.
  const Case cases[] = {
      {all, 1, 3, 2, 3},
      {all, 0, 2, 2, -1},
      {{"bpm_field_output=1", "fdtd_mpi_wholedisplay=1"}, 1, 2, -1, 2},
      {{"prefix=run", "fdtd_mpi_wholedisplay=1"}, 1, 2, -1, 2},
      {{"prefix=run", "bpm_field_output=1", "fdtd_mpi_wholedisplay=1", "fdtd_disable_monitors=1"},
       1,
       0,
       -1,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.symbols));
    CircuitPtr design = test::make_design(c.symbols);
    add_time_monitor(*design, 0x04);
    set_current_design(design.get());
    const TimeMonitorSet set(design.get(), c.want_wholedisplay);
    EXPECT_EQ(set.count, c.count);
    EXPECT_EQ(set.design_count, c.count == 0 ? 0 : 1);
    EXPECT_EQ(set.field_output_index, c.field_output);
    EXPECT_EQ(set.wholedisplay_index, c.wholedisplay);
  }

  CircuitPtr design = test::make_design(all);
  add_time_monitor(*design, 0x04);
  set_current_design(design.get());
  const TimeMonitorSet set(design.get(), 1);
  // The appended field monitor has no component behind it, so its element_index is 0 and its
  // settings come from the run alone: a DFT at the single frequency 1.0, written as amplitude and
  // phase, with no scalar quantity monitored.
  const TimeMonitor& field = set.monitors[2];
  EXPECT_EQ(field.element_index, 0);
  EXPECT_EQ(field.type, TIMEMON_EXTENDED);
  EXPECT_EQ(field.dft, 1);
  EXPECT_EQ(field.complexmonitor, 1);
  EXPECT_EQ(field.fieldoutputformat, OUTPUT_AMP_PHASE);
  EXPECT_EQ(field.monitoroutputmask, 0u);
  EXPECT_EQ(field.fieldoutputmask, 0x04u);
  // Position, transverse size and steps stay "not given" instead of being 0, since 0 would be a
  // real coordinate or size. Length is the exception: it is set to 0, which makes the monitor a
  // plane.
  for (double v :
       {field.x, field.y, field.z, field.width, field.height, field.dx, field.dy, field.dz}) {
    EXPECT_TRUE(is_not_given(v));
  }
  EXPECT_EQ(field.length, 0);
  EXPECT_EQ(field.fmin, 1.0);
  EXPECT_EQ(field.fmax, 1.0);
  EXPECT_EQ(field.df, 1.0);
  EXPECT_EQ(field.first_step, 361);  // 400 steps, the last 40 (one wavelength) analysed
  EXPECT_EQ(field.last_step, 400);
  // Unlike the field monitor, this one also leaves its length open and covers the run from step 1,
  // with no analysis window cut from the end.
  const TimeMonitor& whole = set.monitors[3];
  EXPECT_EQ(whole.type, TIMEMON_EXTENDED);
  EXPECT_EQ(whole.element_index, 0);
  EXPECT_TRUE(is_not_given(whole.length));
  EXPECT_TRUE(is_not_given(whole.dz));
  EXPECT_EQ(whole.first_step, 1);
  EXPECT_EQ(whole.last_step, 400);
  // Or-ing the two values checks both at once, as the result is 0 only if each of them is 0.
  EXPECT_EQ(whole.fieldoutputmask | whole.monitoroutputmask, 0u);
  EXPECT_EQ(whole.fieldoutputformat | whole.monitoroutputformat, 0);
}

// The mask bits follow the field components: 0x02 is Ex, 0x04 Ey, 0x10 Hx and 0x20 Hy. The default
// is two dimensions with TE polarization; polarization=1 selects TM.
TEST(TimeMonitorSet, FieldOutputMaskByDimensionPolarizationAndValue) {
  struct Case {
    Symbols symbols;
    unsigned mask;
  };
  // Value 2 gives the components valid for the polarization: 0x54 for TE and 0x2a for TM. Radial
  // and 3D runs give 0x7e, which is 0x54 | 0x2a. An explicit radial=0 wins over fdtd_radial=1, so
  // that row falls back to 0x54. In 3D, value 1 gives 0x06, Ex and Ey together.
  const Case cases[] = {
      {{"bpm_field_output=1"}, 0x04},
      {{"bpm_field_output=2"}, 0x54},
      {{"bpm_field_output=1", "polarization=1"}, 0x22},
      {{"bpm_field_output=2", "polarization=1"}, 0x2a},
      {{"bpm_field_output=1", "radial=1"}, 0x04},
      {{"bpm_field_output=2", "fdtd_radial=1"}, 0x7e},
      {{"bpm_field_output=2", "fdtd_radial=1", "radial=0"}, 0x54},
      {{"bpm_field_output=1", "radial=1", "polarization=1"}, 0x22},
      {{"bpm_field_output=3", "radial=1", "polarization=1"}, 0x7e},
      {{"bpm_field_output=1", "dimension=3"}, 0x06},
      {{"bpm_field_output=2", "dimension=3"}, 0x7e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.symbols));
    Symbols symbols = c.symbols;
    // Without a prefix no field output monitor is appended and there would be no mask to read. The
    // design has no monitor of its own, so the appended one is number 1.
    symbols.push_back("prefix=run");
    CircuitPtr design = test::make_design(symbols);
    set_current_design(design.get());
    const TimeMonitorSet set(design.get(), 0);
    // ASSERT stops the test here on a wrong count, so that the lines below don't read a record
    // that isn't there.
    ASSERT_EQ(set.count, 1);
    EXPECT_EQ(set.field_output_index, 1);
    EXPECT_EQ(set.monitors[1].fieldoutputmask, c.mask);
  }
}

// One design monitor built with the given run symbols, after `adjust` set its fields.
template <class Adjust>
TimeMonitor build_one(const Symbols& symbols, std::int32_t mask, Adjust adjust) {
  CircuitPtr design = test::make_design(symbols);
  Component& c = add_time_monitor(*design, mask);
  // The adjustment has to run before the set is constructed, because the records are filled from
  // the component at that moment.
  adjust(c);
  set_current_design(design.get());
  const TimeMonitorSet set(design.get(), 0);
  // A fatal ASSERT can't be used in a function that returns a value, so the count is checked with
  // EXPECT and the return falls back to a default record instead of reading one that may not
  // exist.
  EXPECT_EQ(set.count, 1);
  return set.count == 1 ? set.monitors[1] : TimeMonitor{};
}

TEST(TimeMonitorSet, FrequencyDefaultsForContinuousWaveAndPulsedRuns) {
  // An unset frequency needs its own marker because 0 is a legitimate input: the last row gives df
  // as 0 and expects it to become 1.
  constexpr double kUnset = kNotGiven;
  struct Case {
    Symbols symbols;
    double fmin, fmax, df;  // as given
    double want_fmin, want_fmax, want_df;
  };
  const Symbols pulsed = {"fdtd_excitation_type=1", "fdtd_ramp_time=0.5"};
  // Continuous runs default to the single frequency 1/wavelength, so wavelength 2 gives 0.5.
  // Pulsed runs default to a band around the centre whose width is the inverse of the ramp time:
  // 0.5 gives 0 to 2. An unset pulsed df is the range over 32: 2/32 = 0.0625, and (2 - 1.2)/32 =
  // 0.025. Limits given in reverse are swapped, and a negative df loses its sign.
  const Case cases[] = {
      {{}, kUnset, kUnset, kUnset, 1, 1, 1},
      {{"free_space_wavelength=2"}, kUnset, kUnset, kUnset, 0.5, 0.5, 1},
      {pulsed, kUnset, kUnset, kUnset, 0, 2, 0.0625},
      {{"fdtd_excitation_type=1"}, kUnset, kUnset, kUnset, 0.5, 1.5, 1.0 / 32},
      {pulsed, 1.2, kUnset, kUnset, 1.2, 2, 0.025},
      {{}, 2, 1, -0.1, 1, 2, 0.1},
      {pulsed, 2, 1, 0, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.symbols) + " fmin " + std::to_string(c.fmin));
    const TimeMonitor m = build_one(c.symbols, 0x04, [&](Component& comp) {
      comp.time_monitor.fmin.value = c.fmin;
      comp.time_monitor.fmax.value = c.fmax;
      comp.time_monitor.df.value = c.df;
    });
    EXPECT_DOUBLE_EQ(m.fmin, c.want_fmin);
    EXPECT_DOUBLE_EQ(m.fmax, c.want_fmax);
    EXPECT_DOUBLE_EQ(m.df, c.want_df);
  }
}

// The first analysed step is last - window * 40 + 1, where the window is in wavelengths. A window
// of 1 gives 400 - 40 + 1 = 361, and one of 5 gives 400 - 200 + 1 = 201.
TEST(TimeMonitorSet, DftMonitorsAnalyseTheLastTimeWindow) {
  struct Case {
    Symbols symbols;
    int analysis;
    double fmin, fmax, df;
    int first_step;
  };
  const Symbols windows = {"fdtd_dft_cw_timewindow=1", "fdtd_dft_timewindow=5"};
  const Symbols pulsed = {"fdtd_dft_cw_timewindow=1", "fdtd_dft_timewindow=5",
                          "fdtd_excitation_type=1"};
  // The short continuous-wave window applies only to a continuous run with a single frequency.
  // Fmin 1, fmax 2 and df 0.5 make three frequencies, so the general window of 5 is used, as it is
  // in a pulsed run even at one frequency. FFT analysis ignores both windows and starts at step 1.
  const Case cases[] = {
      {windows, TIMEMON_FA_DFT, kNotGiven, kNotGiven, kNotGiven, 361},  // one frequency
      {windows, TIMEMON_FA_DFT, 1, 2, 0.5, 201},                        // three frequencies
      {pulsed, TIMEMON_FA_DFT, 1, 1, 1, 201},
      {{}, TIMEMON_FA_DFT, 1, 2, 0.5, 1},  // the DFT window defaults to the whole run
      {windows, TIMEMON_FA_FFT, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.symbols) + " fmax " + std::to_string(c.fmax));
    const TimeMonitor m = build_one(c.symbols, 0x04, [&](Component& comp) {
      comp.time_monitor.frequencyanalysis = c.analysis;
      // Averaging is switched on for each case to show that a DFT monitor turns it off and becomes
      // complex, while an FFT monitor keeps it.
      comp.time_monitor.timeaverage = 1;
      comp.time_monitor.fmin.value = c.fmin;
      comp.time_monitor.fmax.value = c.fmax;
      comp.time_monitor.df.value = c.df;
    });
    const bool dft = c.analysis == TIMEMON_FA_DFT;
    EXPECT_EQ(m.dft, dft ? 1 : 0);
    EXPECT_EQ(m.complexmonitor, dft ? 1 : 0);
    EXPECT_EQ(m.timeaverage, dft ? 0 : 1);
    EXPECT_EQ(m.first_step, c.first_step);
    EXPECT_EQ(m.last_step, 400);
  }
}

// Each case gives the component the extent 3 by 4 by 5 and checks how much of it survives. A plain
// field quantity is read at a point, so its extent collapses to 0 unless spatial output needs it.
TEST(TimeMonitorSet, ExtentRules) {
  struct Case {
    Symbols symbols;
    std::int32_t mask, spatial_mask, spatial_format;
    double width, height, length;
  };
  constexpr double kInf = kUnbounded;
  // Power (0x80) keeps its length unless fdtd_total_power_monitor=0. Overlap (0x400) works the
  // other way round: its length is dropped unless fdtd_total_overlap_monitor=1, and its width and
  // height become unbounded unless fdtd_overlap_forceinf=0. A spatial mask with format OUTPUT_NONE
  // counts as no spatial output, so the last row collapses to a point.
  const Case cases[] = {
      {{}, 0x01, 0, OUTPUT_DEFAULT, 0, 0, 0},
      {{}, 0x80, 0, OUTPUT_DEFAULT, 3, 4, 5},
      {{"fdtd_total_power_monitor=0"}, 0x80, 0, OUTPUT_DEFAULT, 3, 4, 0},
      {{}, 0x400, 0, OUTPUT_DEFAULT, kInf, kInf, 0},
      {{"fdtd_total_overlap_monitor=1"}, 0x400, 0, OUTPUT_DEFAULT, kInf, kInf, 5},
      {{"fdtd_overlap_forceinf=0"}, 0x400, 0, OUTPUT_DEFAULT, 3, 4, 0},
      {{}, 0x100, 0, OUTPUT_DEFAULT, 3, 4, 5},
      {{}, 0x800, 0, OUTPUT_DEFAULT, 3, 4, 5},
      {{}, 0x01, 0x04, OUTPUT_DEFAULT, 3, 4, 5},  // spatial output keeps the extent
      {{}, 0x01, 0x04, OUTPUT_NONE, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.symbols) + " mask " + std::to_string(c.mask));
    const TimeMonitor m = build_one(c.symbols, c.mask, [&](Component& comp) {
      comp.endpoints[kBegin].width.value = 3;
      comp.endpoints[kBegin].height.value = 4;
      comp.time_monitor.length.value = 5;
      comp.time_monitor.fieldoutputmask = c.spatial_mask;
      comp.time_monitor.fieldoutputformat = c.spatial_format;
    });
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.height, c.height);
    EXPECT_EQ(m.length, c.length);
  }
}

TEST(TimeMonitorSet, ResolvesFormatsAveragingSpectraAndGeometry) {
  // Position is taken from the component's begin endpoint, while angles and steps come from its
  // time_monitor part. The spatial format given here is kept, whereas the quantity's format is
  // left at its default and resolved to amplitude.
  const TimeMonitor m = build_one({"fdtd_excitation_type=1"}, 0x04, [](Component& c) {
    c.time_monitor.timeaverage = 2;
    c.time_monitor.complexmonitor = 1;
    c.time_monitor.fieldoutputformat = OUTPUT_REAL_IMAG;
    c.endpoints[kBegin].x.value = 1.5;
    c.endpoints[kBegin].y.value = -2;
    c.endpoints[kBegin].z.value = 7;
    c.time_monitor.phi.value = 30;
    c.time_monitor.theta.value = 60;
    c.time_monitor.dz.value = 0.1;
    copy_field(c.comp_name, "probe");
  });
  EXPECT_EQ(m.timeaverage, 0);  // above 1 in a pulsed run
  EXPECT_EQ(m.monitoroutputformat, OUTPUT_AMPLITUDE);
  EXPECT_EQ(m.fieldoutputformat, OUTPUT_REAL_IMAG);
  EXPECT_EQ(m.x, 1.5);
  EXPECT_EQ(m.y, -2);
  EXPECT_EQ(m.z, 7);
  EXPECT_EQ(m.phi, 30);
  EXPECT_EQ(m.theta, 60);
  EXPECT_EQ(m.dz, 0.1);
  // Only dz was given; dx stays unset and doesn't borrow its value.
  EXPECT_TRUE(is_not_given(m.dx));
  EXPECT_STREQ(m.comp_name, "probe");
  // The same averaging value of 2 ends as 1 in a continuous run, where the pulsed run above drops
  // it to 0.
  const TimeMonitor cw = build_one({}, 0x04, [](Component& c) { c.time_monitor.timeaverage = 2; });
  EXPECT_EQ(cw.timeaverage, 1);
  EXPECT_EQ(cw.monitoroutputformat, OUTPUT_REAL);

  struct Case {
    Symbols symbols;
    std::int32_t mask, analysis, forcefft;
    int spectrum;
  };
  // Spectra need FFT analysis: the DFT and NONE rows give 0 even with the output symbol on. Pulsed
  // runs write them by default, until fdtd_wmonitor_output=0; continuous runs need
  // fdtd_fmonitor_output=1. A power monitor gets one only with forcefft, and then as kind 2
  // instead of 1.
  const Case cases[] = {
      {{}, 0x04, TIMEMON_FA_FFT, 0, 0},
      {{"fdtd_fmonitor_output=1"}, 0x04, TIMEMON_FA_FFT, 0, 1},
      {{"fdtd_excitation_type=1"}, 0x04, TIMEMON_FA_FFT, 0, 1},
      {{"fdtd_excitation_type=1", "fdtd_wmonitor_output=0"}, 0x04, TIMEMON_FA_FFT, 0, 0},
      {{"fdtd_fmonitor_output=1"}, 0x80, TIMEMON_FA_FFT, 1, 2},
      {{"fdtd_fmonitor_output=1"}, 0x80, TIMEMON_FA_FFT, 0, 0},
      {{"fdtd_fmonitor_output=1", "fdtd_forceoldmonitor=1"},
       0x81,
       TIMEMON_FA_FFT,
       1,
       0},  // a simple field monitor
      {{"fdtd_fmonitor_output=1"}, 0x04, TIMEMON_FA_DFT, 0, 0},
      {{"fdtd_fmonitor_output=1"}, 0x04, TIMEMON_FA_NONE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.symbols) + " mask " + std::to_string(c.mask));
    const TimeMonitor s = build_one(c.symbols, c.mask, [&](Component& comp) {
      comp.time_monitor.frequencyanalysis = c.analysis;
      comp.time_monitor.forcefft = c.forcefft;
    });
    EXPECT_EQ(s.spectrum_output, c.spectrum);
  }
}

// The number in each message is the component's place in the design, not the monitor's place in
// the set. Two segments go in first, so the only monitor is #3; numbering by monitor would print
// #1.
TEST(TimeMonitorSet, RejectsImpossibleMonitorsNamingTheComponentNumber) {
  struct Case {
    Symbols symbols;
    std::int32_t mask, spatial_mask;
    const char* message;
  };
  // One bad bit is enough: 0x82 pairs power with Ex, which TE doesn't have. Either radial symbol
  // brings the radial limits into force. The last row refuses 0x1000 as a scalar quantity, though
  // the same bit is accepted in a spatial mask.
  const Case cases[] = {
      {{},
       0x82,
       0,
       "In time_monitor #3: Invalid field component(s) to monitor.\n"
       "Only Ey, Hx and Hz are valid under TE polarization"},
      {{"polarization=1"},
       0x10,
       0,
       "In time_monitor #3: Invalid field component(s) to monitor.\n"
       "Only Ex, Ez and Hy are valid under TM polarization"},
      {{"radial=1"},
       0x200,
       0,
       "In time_monitor #3: the specified monitor type is not implemented in radial case."},
      {{"fdtd_radial=1"},
       0x01,
       0x80,
       "In time_monitor #3: the specified spatial output type is not implemented in radial "
       "case."},
      {{"fdtd_dispersion=1", "fdtd_dispersion_edensity_warn=2"},
       0x01,
       0x800,
       "In time_monitor #3: E/T Energy Density is not implemented for dispersive case."},
      {{}, 0x1000, 0, "In time_monitor #3: Poynting vector is not a scalar to monitor."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    test::TempDir dir;
    CircuitPtr design = test::make_design(c.symbols);
    add_component(*design, kSegment);
    add_component(*design, kSegment);
    add_time_monitor(*design, c.mask).time_monitor.fieldoutputmask = c.spatial_mask;
    set_current_design(design.get());
    test::expect_error([&] { TimeMonitorSet set(design.get(), 0); }, c.message);
  }
}

// Mask 0x102 joins an energy density (0x100) with Ex (0x02), which a 2D TE run would refuse. With
// fdtd_dispersion_edensity_warn=1 the density only prints a warning, where the value 2 raises an
// error.
TEST(TimeMonitorSet, AcceptsWhatOnlyTwoDimensionsForbidAndWarnsForDispersion) {
  test::TempDir dir;
  CircuitPtr design =
      test::make_design({"dimension=3", "fdtd_dispersion=1", "fdtd_dispersion_edensity_warn=1"});
  add_time_monitor(*design, 0x102);
  set_current_design(design.get());
  // Capture has to begin before the set is constructed, since the constructor is what prints the
  // warning.
  testing::internal::CaptureStdout();
  const int count = run_trapped([&] { return TimeMonitorSet(design.get(), 0).count; }, -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nIn time_monitor #1: E/T Energy Density is not implemented for dispersive "
            "case.\n");
  // A count of 1 shows that the monitor was kept despite the warning; the fallback of -1 would
  // mean that construction had failed.
  EXPECT_EQ(count, 1);
}

// The older types (field, power, overlap) are chosen only when forced, by the argument or by a
// symbol, and only for monitors simple enough for them. Everything else is TIMEMON_EXTENDED.
TEST(ClassifyTimeMonitor, OrdinaryRunsAndForcedOldMonitors) {
  struct Case {
    const char* name;
    Symbols symbols;
    std::int32_t mask;
    int dimension, polarization, force_old;
    int type;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*adjust)(Component&);
  };
  auto none = [](Component&) {};
  // Forcing symbols are rounded to the nearest integer, so 0.4 is off and 0.5 is on. A forced
  // monitor still becomes extended if it has forcefft, DFT analysis, complex output or a length.
  // The simple field is Ey for 2D TE, Hy for 2D TM and Ex for 3D TE. Rows named "writer" pass -1
  // for dimension and polarization; there only the default bit 0x01 counts as a simple field, and
  // a mask of 0 is not turned into 0x01 as the set does.
  const Case cases[] = {
      {"ordinary power", {}, 0x80, 2, 0, 0, TIMEMON_EXTENDED, none},
      {"ordinary field", {}, 0x04, 2, 0, 0, TIMEMON_EXTENDED, none},
      {"forced power", {}, 0x80, 2, 0, 1, TIMEMON_POWER, none},
      {"power by symbol", {"fdtd_forceoldmonitor=1"}, 0x80, 2, 0, 0, TIMEMON_POWER, none},
      {"symbol rounds to 0", {"fdtd_forceoldmonitor=0.4"}, 0x80, 2, 0, 0, TIMEMON_EXTENDED, none},
      {"symbol rounds to 1", {"fdtd_forceoldmonitor=0.5"}, 0x80, 2, 0, 0, TIMEMON_POWER, none},
      {"power with forcefft",
       {},
       0x80,
       2,
       0,
       1,
       TIMEMON_EXTENDED,
       [](Component& c) { c.time_monitor.forcefft = 1; }},
      {"overlap by its symbol", {"fdtd_forceoldoverlap=1"}, 0x400, 2, 0, 0, TIMEMON_OVERLAP, none},
      {"field ignores the overlap symbol",
       {"fdtd_forceoldoverlap=1"},
       0x04,
       2,
       0,
       0,
       TIMEMON_EXTENDED,
       none},
      {"forced overlap", {}, 0x400, 2, 0, 1, TIMEMON_OVERLAP, none},
      {"TE Ey field", {}, 0x04, 2, 0, 1, TIMEMON_FIELD, none},
      {"TM Ey field", {}, 0x04, 2, 1, 1, TIMEMON_EXTENDED, none},
      {"TM Hy field", {}, 0x20, 2, 1, 1, TIMEMON_FIELD, none},
      {"2D Ex", {}, 0x02, 2, 0, 1, TIMEMON_EXTENDED, none},
      {"Hx", {}, 0x10, 2, 0, 1, TIMEMON_EXTENDED, none},
      {"density", {}, 0x100, -1, -1, 1, TIMEMON_EXTENDED, none},
      {"DFT",
       {},
       0x80,
       2,
       0,
       1,
       TIMEMON_EXTENDED,
       [](Component& c) { c.time_monitor.frequencyanalysis = TIMEMON_FA_DFT; }},
      {"complex",
       {},
       0x80,
       2,
       0,
       1,
       TIMEMON_EXTENDED,
       [](Component& c) { c.time_monitor.complexmonitor = 1; }},
      {"length",
       {},
       0x80,
       2,
       0,
       1,
       TIMEMON_EXTENDED,
       [](Component& c) { c.time_monitor.length.value = 1; }},
      {"spatial output over an extent",
       {},
       0x80,
       2,
       0,
       1,
       TIMEMON_EXTENDED,
       [](Component& c) {
         // Spatial output rules out the older type only together with an extent: with height 1 the
         // monitor is extended, while the next row has the same mask without an extent and stays a
         // power monitor.
         c.time_monitor.fieldoutputmask = 4;
         c.endpoints[kBegin].height.value = 1;
       }},
      {"spatial output without extent",
       {},
       0x80,
       2,
       0,
       1,
       TIMEMON_POWER,
       [](Component& c) { c.time_monitor.fieldoutputmask = 4; }},
      {"3D TE Ex at right angles",
       {},
       0x02,
       3,
       0,
       1,
       TIMEMON_FIELD,
       [](Component& c) {
         // Angles of -90 and 90 keep the monitor on the grid axes, so the older type still fits.
         // At 45 or 10 degrees a 3D monitor becomes extended, but the tilt is ignored when the
         // dimension is passed as -1.
         c.time_monitor.phi.value = -90;
         c.time_monitor.theta.value = 90;
       }},
      {"3D TE Ey", {}, 0x04, 3, 0, 1, TIMEMON_EXTENDED, none},
      {"3D tilted",
       {},
       0x02,
       3,
       0,
       1,
       TIMEMON_EXTENDED,
       [](Component& c) { c.time_monitor.theta.value = 45; }},
      {"3D unknown polarization tilted",
       {},
       0x80,
       3,
       -1,
       1,
       TIMEMON_EXTENDED,
       [](Component& c) { c.time_monitor.phi.value = 10; }},
      {"writer: default bit", {}, 0x01, -1, -1, 1, TIMEMON_FIELD, none},
      {"writer: Ex", {}, 0x02, -1, -1, 1, TIMEMON_EXTENDED, none},
      {"writer: mask 0 is not replaced", {}, 0x00, -1, -1, 1, TIMEMON_EXTENDED, none},
      {"writer: tilted 2D-style power",
       {},
       0x80,
       -1,
       -1,
       1,
       TIMEMON_POWER,
       [](Component& c) { c.time_monitor.theta.value = 45; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CircuitPtr design = test::make_design(c.symbols);
    Component& comp = add_time_monitor(*design, c.mask);
    c.adjust(comp);
    EXPECT_EQ(
        classify_time_monitor(design.get(), comp, c.dimension, c.polarization, -1, c.force_old),
        c.type);
  }
}

// Here the forcing comes from the symbol and the set supplies dimension and polarization itself.
// The power monitor takes its older type; the Ey monitor would too, but its spatial output over a
// width of 2 makes it extended.
TEST(TimeMonitorSet, ClassifiesWithTheRunsDimensionAndAccessorsReadTheRecords) {
  CircuitPtr design = test::make_design({"fdtd_forceoldmonitor=1"});
  add_time_monitor(*design, 0x80);
  Component& field = add_time_monitor(*design, 0x04);
  field.time_monitor.phi.value = 12;
  field.time_monitor.theta.value = 34;
  field.endpoints[kBegin].width.value = 2;
  field.time_monitor.fieldoutputmask = 0x04;
  set_current_design(design.get());
  const TimeMonitorSet set(design.get(), 0);
  EXPECT_EQ(set.monitors[1].type, TIMEMON_POWER);
  EXPECT_EQ(set.monitors[2].type, TIMEMON_EXTENDED);
  double phi = 0, theta = 0, width = 0, height = 0, length = 0;
  ASSERT_TRUE(set.angles(2, phi, theta));
  EXPECT_EQ(phi, 12);
  EXPECT_EQ(theta, 34);
  ASSERT_TRUE(set.extent3(2, width, height, length));
  EXPECT_EQ(width, 2);
  // Valid monitor numbers run from 1 to count. With two monitors, 3 is past the end and 0 is
  // before the start, and both are refused with false.
  EXPECT_FALSE(set.extent(3, width, height));
  EXPECT_FALSE(set.extent(0, width, height));
}

}  // namespace
}  // namespace dibx
