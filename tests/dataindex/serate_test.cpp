/*
 * Runs the serate index export on designs built in memory and compares the recorded index calls in
 * order: new, prefix, the entries, end. Symbols in the design choose between entries 1901 to 1904,
 * and the different sepow_ tags on its power monitors set how many numbered entries appear. The
 * recorder is created before the export so that it sees the calls. Further tests check what is
 * printed for a bad monitor or a missing mode file, and call the set counting directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataindex/dataindexbx.h"
#include "dataindex/serate_index.h"
#include "fdtd/time_monitor.h"
#include "runtime/text.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_component;
using test::add_time_monitor;
using test::IndexRecorder;
using test::TempDir;
using Calls = std::vector<std::string>;

// A power monitor (power bit, a real-valued output) with `tags`.
Component& add_power_monitor(Circuit& design, const char* tags) {
  return add_time_monitor(design, 0x80, tags);
}

// One table row of monitor settings; the format is written into the component after it has been
// added.
struct Monitor {
  std::int32_t mask;
  const char* tags;
  std::int32_t format = OUTPUT_DEFAULT;
};

// With serate_tmode=1 the entries are 1901 and 1902, otherwise 1903 and 1904. A serate_mmode of 2
// asks for the power entries only, 3 for both kinds, and 0 or 4 for none; without the symbol just
// the current entry appears.
TEST(SerateIndex, EntrySequences) {
  struct Case {
    const char* name;
    std::vector<std::string> symbols;
    std::vector<Monitor> monitors;
    Calls entries;
  };
  // These give three sets: sepow_a, shared by two monitors, sepow_b, and one for the power monitor
  // without a tag. The last monitor lacks the power bit, so sepow_c adds nothing.
  const std::vector<Monitor> three_sets = {
      {0x80, "sepow_a"}, {0x80, "x sepow_a\tsepow_b"}, {0x80, ""}, {0x04, "sepow_c"}};
  // Repeating a tag on one monitor adds no set, but tags that differ only in case are separate
  // sets. A monitor drops out when its format is OUTPUT_NONE, when the run's mask lacks its bit,
  // or when monitors are disabled.
  const Case cases[] = {
      {"no serate symbols", {}, three_sets, {"entry 1903 "}},
      {"current only", {"serate_tmode=1"}, three_sets, {"entry 1901 "}},
      {"power, no power monitor", {"serate_mmode=2"}, {{0x04, "sepow_a"}}, {}},
      {"plain, both",
       {"serate_tmode=1", "serate_mmode=3"},
       three_sets,
       {"entry 1901 ", "entry 1902 set=unknown index=0", "entry 1902 set=unknown index=1",
        "entry 1902 set=unknown index=2"}},
      {"cw power",
       {"serate_mmode=2"},
       three_sets,
       {"entry 1904 set=unknown index=0", "entry 1904 set=unknown index=1",
        "entry 1904 set=unknown index=2"}},
      {"duplicate tag",
       {"serate_mmode=2"},
       {{0x80, "sepow_x sepow_x"}},
       {"entry 1904 set=unknown index=0"}},
      {"tags differ by case",
       {"serate_mmode=3"},
       {{0x80, "SEPOW_a"}, {0x80, "sepow_A"}, {0x80, "sepow_a"}},
       {"entry 1903 ", "entry 1904 set=unknown index=0", "entry 1904 set=unknown index=1",
        "entry 1904 set=unknown index=2"}},
      {"not power monitors",
       {"serate_mmode=2"},
       {{0x80, "sepow_a", OUTPUT_NONE}, {0x01, "sepow_b", OUTPUT_AMPLITUDE}},
       {}},
      {"masked out of the run", {"serate_mmode=2", "fdtd_monitor_tmask=1"}, three_sets, {}},
      {"monitors disabled", {"serate_mmode=2", "fdtd_disable_monitors=1"}, three_sets, {}},
      {"measurement mode 0", {"serate_mmode=0"}, three_sets, {}},
      {"measurement mode 4", {"serate_mmode=4", "serate_tmode=1"}, three_sets, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CircuitPtr design = test::make_design(c.symbols);
    // The segment takes component number 1, so the monitors are numbered from 2.
    add_component(*design, kSegment);
    for (const Monitor& m : c.monitors) {
      add_time_monitor(*design, m.mask, m.tags).time_monitor.monitoroutputformat = m.format;
    }
    IndexRecorder recorder;
    const std::string prefix = dir.file("run");
    CreateDataIndexUser_KTSponEmisRate(design.get(), prefix.c_str());
    // The opening calls and the closing one are expected even when a case has no entries.
    Calls expected = {"new", "prefix " + prefix};
    expected.insert(expected.end(), c.entries.begin(), c.entries.end());
    expected.push_back("end");
    EXPECT_EQ(recorder.calls, expected);
    // The export makes its design the current one and leaves it set on return.
    EXPECT_EQ(current_design(), design.get());
  }
}

TEST(SerateIndex, InvalidMonitorIsReportedAndTheIndexStillWritten) {
  TempDir dir;
  CircuitPtr design = test::make_design({"serate_mmode=2"});
  add_component(*design, kSegment);
  // The mask adds the bit 0x02 to the power bit. The check reports the monitor, yet it still
  // counts as a power set and gets index 0.
  add_power_monitor(*design, "sepow_a").time_monitor.monitoroutputmask = 0x82;  // Ex under TE
  IndexRecorder recorder;
  testing::internal::CaptureStdout();
  CreateDataIndexUser_KTSponEmisRate(design.get(), dir.file("run").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: In time_monitor #2: Invalid field component(s) to monitor.\n"
            "Only Ey, Hx and Hz are valid under TE polarization\n");
  EXPECT_EQ(recorder.calls,
            (Calls{"new", "prefix " + dir.file("run"), "entry 1904 set=unknown index=0", "end"}));
}

// Overlap monitors read their mode files while the index is built; a missing file is reported
// by the reader and changes nothing in the index.
TEST(SerateIndex, MissingModeFileOfAnOverlapMonitorLeavesTheIndexAlone) {
  TempDir dir;
  const std::string run = dir.file("run");
  // Builds a fresh design for each call, so the two runs differ only in the mode file. Both use
  // the same prefix, which lets their call lists be compared directly.
  auto build = [&](const char* mode_file, std::string& printed) {
    CircuitPtr design = test::make_design({"serate_mmode=2"});
    add_component(*design, kSegment);
    add_power_monitor(*design, "sepow_a");
    Component& overlap = add_time_monitor(*design, 0x400);
    overlap.time_monitor.overlap_type = 1;
    copy_field(overlap.time_monitor.monitor_file_ey, mode_file);
    IndexRecorder recorder;
    testing::internal::CaptureStdout();
    CreateDataIndexUser_KTSponEmisRate(design.get(), run.c_str());
    printed = testing::internal::GetCapturedStdout();
    return recorder.calls;
  };
  std::string printed;
  const std::string mode = dir.file("mode.m00");
  test::write_file(mode, "2 0 1 0 OUTPUT_REAL 2.5\n1 2\n");
  const Calls with_file = build(mode.c_str(), printed);
  // A readable mode file prints nothing, so the messages below come from the missing one.
  EXPECT_EQ(printed, "");
  const std::string missing = dir.file("missing.m00");
  EXPECT_EQ(build(missing.c_str(), printed), with_file);
  // No trap is armed in the export, so the method goes on and finds no field.
  EXPECT_EQ(printed, "\nError: can't open user data file " + missing +
                         ".\n\nError: internal error in SetTestFieldInfoNew\n");
}

TEST(SerateIndex, PowerSetsOfMonitorsWithoutComponent) {
  CircuitPtr design = test::make_design({});
  add_power_monitor(*design, "sepow_a");
  add_power_monitor(*design, "sepow_b");
  // The export sets the current design itself; here the monitor set is built directly, so the test
  // has to do it first.
  set_current_design(design.get());
  TimeMonitorSet set(design.get(), 0);
  EXPECT_EQ(count_power_sets(design.get(), set), 2);
  // Monitors are numbered from 1, so this is the second one. It moves from sepow_b to the set
  // without a tag, and the count stays 2.
  set.monitors[2].element_index = 0;  // as for an appended monitor: no component, no tags
  EXPECT_EQ(count_power_sets(design.get(), set), 2);
  // No component has number 99, so this monitor loses its tag too; both now share the untagged set
  // and the count falls to 1.
  set.monitors[1].element_index = 99;
  EXPECT_EQ(count_power_sets(design.get(), set), 1);
  EXPECT_STREQ(component_tags(design.get(), 1), "sepow_a");
  EXPECT_STREQ(component_tags(design.get(), 0), "");
  // The design has two components, so 3 lies past the end and gives an empty text, as number 0
  // does.
  EXPECT_STREQ(component_tags(design.get(), 3), "");
  EXPECT_STREQ(component_tags(nullptr, 1), "");
}

}  // namespace
}  // namespace dibx
