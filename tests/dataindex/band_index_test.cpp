/*
 * Runs the band index builder on designs given as lists of symbol assignments and compares the
 * DataIndex calls it makes, in order, with the expected ones. band_calls() collects the calls
 * through a recorder, and framed() puts the expected entries between the calls that every band
 * index shares, so a test lists only what its symbols add. The polarization decision is also
 * tested by itself, since it determines how many entries each file gets. The last two tests feed
 * the recorded entries to the producer and compare the written index file.
 */
#include "dataindex/band_index.h"

#include <gtest/gtest.h>

#include "dataindex/band_files.h"
#include "dataindex/dataindexbx.h"
#include "symbols/design_handle.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::IndexRecorder;
using test::make_design;
using test::TempDir;
using Calls = std::vector<std::string>;

// The DataIndex calls of CreateDataIndexUser for a design with these symbols.
Calls band_calls(const TempDir& dir, const std::vector<std::string>& symbols) {
  CircuitPtr design = make_design(symbols);
  IndexRecorder recorder;
  CreateDataIndexUser(design.get(), dir.file("run").c_str());
  return recorder.calls;
}

// Wraps the entries of one call in the fixed frame every band index has.
Calls framed(const TempDir& dir, int poln, const Calls& entries) {
  Calls c = {"new", "prefix " + dir.file("run"), "entry 2002 num_cols=7 poln=2",
             "entry 2047 poln=" + std::to_string(poln)};
  c.insert(c.end(), entries.begin(), entries.end());
  c.push_back("end");
  return c;
}

// Tests how the requested polarization and the k-path symbols combine into the code that ends up
// in entry 2047.
TEST(BandPolarization, DecisionTable) {
  TempDir dir;
  struct Case {
    std::vector<std::string> symbols;
    int expected;
  };
  // Read the rows for polarization 2 as pairs. Without a dimension code a y shift gives 3 from
  // 1e-14 upwards, while 9e-15 counts as none. With code 1 the same kind of shift is ignored and
  // k-path 5 gives 3, unless pbg_bsearch_unitkz is 0. The last row shows rounding: 0.6 becomes 1.
  const Case cases[] = {
      {{}, 0},
      {{"pbg_polarization=1"}, 1},
      {{"pbg_polarization=2"}, 2},
      {{"pbg_polarization=2", "pbg_kpath_shifty=0.1"}, 3},
      {{"pbg_polarization=2", "pbg_kpath_shifty=1e-14"}, 3},
      {{"pbg_polarization=2", "pbg_kpath_shifty=9e-15"}, 2},
      {{"pbg_polarization=2", "pbg_dim_code=1", "pbg_kpath=5"}, 3},
      {{"pbg_polarization=2", "pbg_dim_code=1", "pbg_kpath=5", "pbg_bsearch_unitkz=0"}, 2},
      {{"pbg_polarization=2", "pbg_dim_code=1", "pbg_kpath_shifty=3"}, 2},
      {{"pbg_polarization=2", "pbg_dim_code=2", "pbg_kpath=5", "pbg_bsearch_unitky=0.5"}, 3},
      {{"pbg_polarization=2", "pbg_dim_code=0", "pbg_kpath_shifty=3"}, 2},
      {{"pbg_polarization=3", "pbg_dim_code=3"}, 3},
      {{"pbg_polarization=4", "pbg_dim_code=7"}, 0},
      {{"pbg_polarization=0.6"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.symbols));
    CircuitPtr design = make_design(c.symbols);
    // band_polarization() takes no argument and reads the current design, so each row has to make
    // its own design current first.
    set_current_design(design.get());
    EXPECT_EQ(band_polarization(), c.expected);
  }
}

// With no symbols set, the eigenvalue entry still appears, with the defaults of 8 columns, 1 row
// and polarization 0.
TEST(BandIndex, EmptyDesignRecordsGapsSeparationAndEigenvalues) {
  TempDir dir;
  EXPECT_EQ(band_calls(dir, {}), framed(dir, 0, {"entry 2003 num_cols=8 num_rows=1 poln=0"}));
}

// Code 2 stands for two separate runs, so the file is listed once with poln=0 and once with
// poln=1. When the y shift turns the code into 3, there is a single entry with poln=3.
TEST(BandIndex, BothPolarizationsEachGetTheirFiles) {
  TempDir dir;
  EXPECT_EQ(band_calls(dir, {"pbg_polarization=2"}),
            framed(dir, 2,
                   {"entry 2003 num_cols=8 num_rows=1 poln=0",
                    "entry 2003 num_cols=8 num_rows=1 poln=1"}));
  EXPECT_EQ(band_calls(dir, {"pbg_polarization=2", "pbg_kpath_shifty=0.1"}),
            framed(dir, 3, {"entry 2003 num_cols=8 num_rows=1 poln=3"}));
}

// The filtered file has the code of the plain one plus 1 (2003 and 2004) and comes right after it,
// within the same polarization. The columns come from pbg_num_bands and the rows from
// pbg_estnum_kpts.
TEST(BandIndex, FilteredTwinsFollowEachFile) {
  TempDir dir;
  EXPECT_EQ(band_calls(dir, {"pbg_polarization=2", "pbg_meas_filter=1", "pbg_num_bands=12",
                             "pbg_estnum_kpts=40"}),
            framed(dir, 2,
                   {"entry 2003 num_cols=12 num_rows=40 poln=0",
                    "entry 2004 num_cols=12 num_rows=40 poln=0",
                    "entry 2003 num_cols=12 num_rows=40 poln=1",
                    "entry 2004 num_cols=12 num_rows=40 poln=1"}));
}

TEST(BandIndex, MeasurementRowsFollowTheirMasks) {
  TempDir dir;
  const std::string info = "num_cols=8 num_rows=1 poln=1";
  struct Case {
    std::string symbol;
    std::vector<int> codes;
  };
  // Width and parity are bit masks. Width 6 is 4 + 2 and adds 2015 and 2017, width 1 adds 2013,
  // and 2007 comes with each width tried, even 8, which selects nothing else. Parity has no such
  // common file, so 8 adds no entry. For a plain switch a negative value counts as on.
  const Case cases[] = {
      {"pbg_measure_width=6", {2007, 2015, 2017}},
      {"pbg_measure_width=1", {2007, 2013}},
      {"pbg_measure_width=8", {2007}},
      {"pbg_measure_parity=1", {2023}},
      {"pbg_measure_parity=8", {}},
      {"pbg_measure_parity=7", {2023, 2025, 2027}},
      {"pbg_measure_neff=1", {2005}},
      {"pbg_measure_iters=-1", {2045}},
      {"pbg_measure_poynting_vec=1", {2039}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    Calls entries = {"entry 2003 " + info};
    for (int code : c.codes) entries.push_back("entry " + std::to_string(code) + " " + info);
    EXPECT_EQ(band_calls(dir, {"pbg_polarization=1", c.symbol}), framed(dir, 1, entries));
  }
}

// Switches on every measurement and expects the entries by rising code. The symbols are listed
// from the highest code down to the lowest, so an order taken from the assignments would fail.
TEST(BandIndex, EveryMeasurementInTableOrder) {
  TempDir dir;
  const char* symbols[] = {"pbg_measure_iters",
                           "pbg_measure_overlap_H",
                           "pbg_measure_poynting",
                           "pbg_measure_poynting_vec",
                           "pbg_measure_fiber_mode_class",
                           "pbg_measure_stokes_H",
                           "pbg_measure_stokes_E",
                           "pbg_measure_polnfrac_H",
                           "pbg_measure_polnfrac_E",
                           "pbg_measure_vg",
                           "pbg_measure_vg_vec",
                           "pbg_measure_width_orthomom2",
                           "pbg_measure_width_mom2",
                           "pbg_measure_neff"};
  std::vector<std::string> assignments = {"pbg_measure_width=7", "pbg_measure_parity=7"};
  for (const char* s : symbols) assignments.push_back(std::string(s) + "=1");
  Calls entries;
  // Unfiltered files have odd codes, hence the step of 2: 2003 to 2045 makes 22 entries.
  for (int code = 2003; code <= 2045; code += 2) {
    entries.push_back("entry " + std::to_string(code) + " num_cols=8 num_rows=1 poln=0");
  }
  EXPECT_EQ(band_calls(dir, assignments), framed(dir, 0, entries));
}

// Builder and producer read one table: whatever a run records, the producer describes.
TEST(BandIndex, EveryRecordedFileHasADescriptor) {
  TempDir dir;
  std::vector<std::string> assignments = {"pbg_meas_filter=1", "pbg_polarization=2"};
  for (const BandFile& file : band_files()) {
    // A file without a symbol needs no switch. The value 7 sets the three lowest bits, enough for
    // each mask bit of width and parity as well as for plain switches.
    if (file.symbol) assignments.push_back(std::string(file.symbol) + "=7");
  }
  int described = 0;
  for (const std::string& call : band_calls(dir, assignments)) {
    if (!call.starts_with("entry ")) continue;
    SCOPED_TRACE(call);
    // "entry " is six characters long, so the code starts at 6 and the info after the next space:
    // "entry 2003 num_cols=8" gives 2003 and "num_cols=8".
    const int code = std::stoi(call.substr(6));
    const std::string info = call.substr(call.find(' ', 6) + 1);
    char out[4096];
    add_index_user(code, "run", info.c_str(), out, sizeof out);
    EXPECT_TRUE(std::string(out).starts_with("ft=" + std::to_string(code) + " ")) << out;
    ++described;
  }
  // Both polarizations of every plain file and its twin, the gaps and the band separation.
  EXPECT_EQ(described, 2 * 2 * static_cast<int>(band_files().size()) + 2);
}

// Checks the file on disk, where a tab separates the code from its info, and that the builder
// leaves its design current for whoever asks next.
TEST(BandIndex, WritesTheIndexFileAndLeavesTheDesignCurrent) {
  TempDir dir;
  CircuitPtr design = make_design({"pbg_polarization=1"});
  CreateDataIndexUser(design.get(), dir.file("run").c_str());
  EXPECT_EQ(current_design(), design.get());
  EXPECT_EQ(test::read_file(dir.file("run.dataindex")),
            "dataindex 1\nprefix\t" + dir.file("run") +
                "\n2002\tnum_cols=7 poln=2\n2047\tpoln=1\n2003\tnum_cols=8 num_rows=1 poln=1\n");
}

}  // namespace
}  // namespace dibx
