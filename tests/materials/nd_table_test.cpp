#include "materials/nd_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "materials/accumulate.h"
#include "tests/materials/mixing_support.h"

namespace dibx {
namespace {

using test::add_one;
using test::expect_error;
using test::expect_record;
using test::Mat;
using test::MatSpec;
using test::MixingSetup;
using test::term;
using test::trivial;

// Positions 1 ... count of the sorted index list every entry once, in ascending order.
void expect_sorted_index() {
  const NdTableView t = nddata_table();
  ASSERT_NE(t.sorted, nullptr);
  std::vector<int> seen;
  for (int p = 1; p <= t.count; ++p) {
    seen.push_back(t.sorted[p]);
    if (p > 1) {
      EXPECT_LT(nddata_compare(t.entries[t.sorted[p - 1]], t.entries[t.sorted[p]], false), 0)
          << "position " << p;
    }
  }
  std::sort(seen.begin(), seen.end());
  for (int i = 1; i <= t.count; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i - 1)], i);
}

TEST(NdTable, RepeatsShareAnEntryAndTheCapacityDoubles) {
  MixingSetup setup;
  EXPECT_EQ(nddata_table().capacity, 0);
  const Mat glass({.inf = 2.25});
  EXPECT_EQ(add_one(*glass), 1);
  EXPECT_EQ(add_one(*glass), 1);
  EXPECT_EQ(nddata_table().count, 1);
  EXPECT_EQ(nddata_table().capacity, 1);

  // Distinct materials in descending inf so every one lands at the front of the index.
  const int capacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (int n = 2; n <= 9; ++n) {
    SCOPED_TRACE(n);
    const Mat m({.inf = 10.0 - n, .dsp = {term(n, 1, 0.1, 2)}});
    EXPECT_EQ(add_one(*m), n);
    EXPECT_EQ(add_one(*m), n);
    EXPECT_EQ(nddata_table().count, n);
    EXPECT_EQ(nddata_table().capacity, capacities[n - 1]);
    expect_sorted_index();
  }
  // Entries moved to larger arrays keep their values.
  expect_record(*nddata_get(1), {.inf = 2.25});
  expect_record(*nddata_get(9), {.inf = 1, .dsp = {term(9, 1, 0.1, 2)}});
}

TEST(NdTable, ValuesAgreeingToTheTwelfthDigitShareAnEntry) {
  MixingSetup setup;
  const Mat a({.inf = 2, .dsp = {term(1, 1, 0.1, 1.23456789012)}});
  const Mat b({.inf = 2, .dsp = {term(1, 1, 0.1, 1.23456789013)}});
  const Mat c({.inf = 2, .dsp = {term(1, 1, 0.1, 1.23456790012)}});  // ninth digit
  EXPECT_EQ(add_one(*a), 1);
  EXPECT_EQ(add_one(*b), 1);
  EXPECT_EQ(add_one(*c), 2);
}

TEST(NdTable, NonlinearMaterialWithoutPolesGetsTheWorkingPole) {
  MixingSetup setup;
  const MatSpec kerr{.inf = 2, .nl = {term(0.1, 1, 0, 2)}, .n2_param = 1e-3};
  const Mat m(kerr);
  EXPECT_EQ(add_one(*m), 1);
  MatSpec stored = kerr;
  stored.dsp = {term(1.0, 0, 0, 1e12)};
  expect_record(*nddata_get(1), stored);
  EXPECT_EQ(nddata_get(1)->type, kNdNonlinear);
  expect_record(*m, kerr);  // the material itself is untouched
  EXPECT_EQ(add_one(*m), 1);
  // chi2 alone counts as nonlinear too; a nonlinear material with poles is stored as it is.
  const Mat chi2({.inf = 2, .chi2 = 0.5});
  EXPECT_EQ(add_one(*chi2), 2);
  EXPECT_EQ(nddata_get(2)->num_dsp, 1);
  const MatSpec with_pole{.inf = 2, .dsp = {term(2, 1, 0.1, 3)}, .chi2 = 0.5};
  const Mat poled(with_pole);
  EXPECT_EQ(add_one(*poled), 3);
  expect_record(*nddata_get(3), with_pole);
}

TEST(NdTable, RefusesBadIndexesAndCounts) {
  MixingSetup setup;
  const Mat m({.inf = 3});
  ASSERT_EQ(add_one(*m), 1);
  struct Case {
    int index;
    const char* message;
  };
  const Case cases[] = {
      {0, "Internal error in getting nd_data -- index==0"},
      {2, "Internal error in getting nd_data -- index(2)>Ndata(1)"},
      {-1, "Internal error in getting nd_data -- index(-1)>Ndata(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    expect_error([&] { nddata_get(c.index); }, c.message);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nddata_get(c.index), nullptr);  // no trap: null for the caller to skip
    testing::internal::GetCapturedStdout();
  }
  const NdData* none = nullptr;
  expect_error([&] { nddata_add(&none, 0); }, "Internal error in adding nd_data -- count<=0");
  testing::internal::CaptureStdout();
  EXPECT_EQ(nddata_add(&none, -3), 0);
  testing::internal::GetCapturedStdout();
}

TEST(NdTable, NewPolesTakeTheStoredValuesOfAgreeingPoles) {
  MixingSetup setup;
  const double c0 = 2.0;
  const double c1 = 2.0 * (1 + 3e-11);  // agrees with c0
  const Mat first({.inf = 1, .dsp = {term(1, 1, 0.1, c0), term(1, 0, 0.5, 7)}});
  const Mat second({.inf = 4, .dsp = {term(2, 1, 0.1, c1), term(1, 0, 0.5, 9)}});
  const Mat other_count({.inf = 5, .dsp = {term(2, 1, 0.1, c1)}});
  const Mat other_order({.inf = 6, .dsp = {term(2, 2, 0.1, c1), term(1, 0, 0.5, 7)}});
  ASSERT_EQ(add_one(*first), 1);
  ASSERT_EQ(add_one(*second), 2);
  ASSERT_EQ(add_one(*other_count), 3);
  ASSERT_EQ(add_one(*other_order), 4);
  EXPECT_EQ(nddata_get(2)->dsp[0].c, c0);  // unified exactly
  EXPECT_EQ(nddata_get(2)->dsp[1].c, 9.0);
  EXPECT_EQ(nddata_get(3)->dsp[0].c, c1);  // different number of terms
  EXPECT_EQ(nddata_get(4)->dsp[0].c, c1);  // different order a
  EXPECT_EQ(nddata_get(4)->dsp[1].c, 7.0);
  // A pole first stored through a later entry serves the ones after it.
  const Mat third({.inf = 8, .dsp = {term(1, 1, 0.1, c0 * (1 - 2e-11)), term(1, 0, 0.5, 9)}});
  ASSERT_EQ(add_one(*third), 5);
  EXPECT_EQ(nddata_get(5)->dsp[0].c, c0);
  EXPECT_EQ(nddata_get(5)->dsp[1].c, 9.0);
}

// Materials from a small pool of values, with repeats, so that lookups hit and miss.
std::vector<MatSpec> random_materials(std::mt19937& rng, int n, bool dispersive) {
  std::uniform_int_distribution<int> pick(0, 6);
  std::vector<MatSpec> out;
  for (int k = 0; k < n; ++k) {
    MatSpec m{.inf = 1.0 + 0.5 * pick(rng)};
    if (dispersive && pick(rng) > 2) m.dsp = {term(0.25 * pick(rng), pick(rng) % 2, 0.1, 2)};
    if (dispersive && pick(rng) > 4) m.dsp.push_back(trivial(pick(rng)));
    out.push_back(m);
  }
  return out;
}

TEST(NdTable, BisectionAndLinearSearchGiveTheSameNumbers) {
  std::mt19937 rng(12);
  const std::vector<MatSpec> specs = random_materials(rng, 300, true);
  std::vector<int> numbers[2];
  for (int search = 0; search < 2; ++search) {
    MixingSetup setup({"nddata_binsearch=" + std::to_string(search)});
    for (const MatSpec& s : specs) {
      const Mat m(s);
      numbers[search].push_back(add_one(*m));
    }
    EXPECT_EQ(nddata_table().search, search == 1);
    EXPECT_EQ(nddata_table().sorted != nullptr, search == 1);
    if (search) expect_sorted_index();
    EXPECT_GT(nddata_table().count, 20);
    EXPECT_LT(nddata_table().count, 200);
  }
  EXPECT_EQ(numbers[0], numbers[1]);
}

TEST(NdTable, PlainMixturesLandInTheSameEntryInAnyOrder) {
  // Mixtures of plain materials (some with a trivial term) do not depend on the order of
  // their parts under the sum and the majority.
  for (const char* method : {"nddata_accum_method=0", "nddata_accum_method=3"}) {
    SCOPED_TRACE(method);
    MixingSetup setup({method, "nddata_accum_bias=2"});
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(1, 40);
    for (int round = 0; round < 40; ++round) {
      std::vector<MatSpec> parts;
      const int count = 2 + round % 4;
      for (int k = 0; k < count; ++k) {
        MatSpec p{.inf = 1 + value(rng) / 7.0};
        if (value(rng) > 30) p.dsp = {trivial(value(rng) / 3.0)};
        parts.push_back(p);
      }
      int first = 0;
      for (int shuffle = 0; shuffle < 4; ++shuffle) {
        std::shuffle(parts.begin(), parts.end(), rng);
        std::vector<std::unique_ptr<Mat>> mats;
        std::vector<const NdData*> ptrs;
        for (const MatSpec& p : parts) {
          mats.push_back(std::make_unique<Mat>(p));
          ptrs.push_back(mats.back()->get());
        }
        const int n = nddata_add(ptrs.data(), count);
        ASSERT_GT(n, 0);
        if (shuffle == 0) first = n;
        EXPECT_EQ(n, first) << "round " << round;
      }
    }
  }
}

TEST(NdTable, OrderOfDispersivePartsGivesDistinctEntries) {
  // The sum appends terms in arrival order; the means and the majority keep the first
  // dispersive part.
  const MatSpec a{.inf = 2, .dsp = {term(1, 1, 0.1, 2)}};
  const MatSpec b{.inf = 3, .dsp = {term(1, 1, 0.2, 5)}};
  for (const char* method :
       {"nddata_accum_method=0", "nddata_accum_method=1", "nddata_accum_method=3"}) {
    SCOPED_TRACE(method);
    MixingSetup setup({method});
    const Mat ma(a), mb(b);
    const NdData* ab[] = {ma.get(), mb.get()};
    const NdData* ba[] = {mb.get(), ma.get()};
    const int first = nddata_add(ab, 2);
    const int second = nddata_add(ba, 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
  }
}

TEST(NdTable, MixesPermeabilityRecords) {
  MixingSetup setup;
  const Mat a({.kind = ND_MU, .inf = 1}), b({.kind = ND_MU, .inf = 3});
  const NdData* both[] = {a.get(), b.get()};
  ASSERT_EQ(nddata_add(both, 2), 1);
  expect_record(*nddata_get(1), {.kind = ND_MU, .inf = 2});
}

TEST(NdTable, CellsMixTableEntriesWithPlainValues) {
  MixingSetup setup;
  const Mat metal({.inf = 1, .dsp = {term(4, 1, 0.1, 2)}});
  const Mat magnet({.kind = ND_MU, .inf = 2});
  ASSERT_EQ(add_one(*metal), 1);
  ASSERT_EQ(add_one(*magnet), 2);
  // 2 x 3 cells: entry 1 at (0, 0), entry 2 at (1, 2).
  const int index[] = {1, 0, 0, 0, 0, 2};
  const double value[] = {0, 3, 5, 7, 9, 0};
  const NdCellGrids grids{2, 3, index, value};
  const int di[] = {0, 0, 1, 1};
  const int dj[] = {0, 1, 0, 1};
  // (0,0) metal, (0,1) 3, (1,0) 7, (1,1) 9: sum / 4.
  EXPECT_EQ(nddata_add_cell(4, 0, 0, di, dj, grids, false), 3);
  expect_record(*nddata_get(3), {.inf = 5, .dsp = {term(1, 1, 0.1, 2)}});
  // Plain cells alone are no table material; without a value grid they are 1.
  EXPECT_EQ(nddata_add_cell(2, 0, 1, di, dj, grids, false), 0);
  const NdCellGrids no_values{2, 3, index, nullptr};
  EXPECT_EQ(nddata_add_cell(2, 0, 0, di, dj, no_values, false), 4);
  expect_record(*nddata_get(4), {.inf = 1, .dsp = {term(2, 1, 0.1, 2)}});
  // The permeability of (0,1), (0,2), (1,1), (1,2).
  EXPECT_EQ(nddata_add_cell(4, 0, 1, di, dj, grids, true), 5);
  expect_record(*nddata_get(5), {.kind = ND_MU, .inf = (3 + 5 + 9 + 2) / 4.0});
  const int count = nddata_table().count;

  expect_error([&] { nddata_add_cell(4, 1, 0, di, dj, grids, false); },
               "Internal error in mixing nd_data -- cell (2,0) outside 2x3 grid");
  expect_error([&] { nddata_add_cell(4, 0, 1, di, dj, grids, false); },
               "Internal: Can't accum ND_EPS with ND_MU");
  testing::internal::CaptureStdout();
  EXPECT_EQ(nddata_add_cell(4, 0, 2, di, dj, grids, false), -1);
  // An entry the table does not have is reported and skipped.
  const int bad[] = {7, 0, 0, 0, 0, 0};
  EXPECT_EQ(nddata_add_cell(2, 0, 0, di, dj, NdCellGrids{2, 3, bad, value}, false), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("index(7)>Ndata(5)"), std::string::npos);
  EXPECT_EQ(nddata_table().count, count);
}

// Adds n plain materials of inf base, base - 1, ...
void fill(int n, double base) {
  for (int k = 0; k < n; ++k) {
    const Mat m({.inf = base - k});
    ASSERT_GT(add_one(*m), 0);
  }
}

TEST(NdTable, HandOverExchangesOrCopiesTheSortedPositions) {
  MixingSetup setup({"fdtd_nddata_sr=2"});
  fill(3, 10);
  nddata_hand_over();  // exchanged: the solver's copy holds the three entries
  EXPECT_EQ(nddata_table().count, 0);
  EXPECT_EQ(nddata_table().capacity, 0);
  EXPECT_EQ(nddata_saved_table().count, 3);
  expect_record(nddata_saved_table().entries[1], {.inf = 10});
  fill(5, 20);
  ASSERT_EQ(nddata_table().capacity, 8);

  setup.reselect({"fdtd_nddata_sr=1"});
  const int* saved = nddata_saved_table().sorted;
  const std::vector<int> saved_sorted(saved + 1, saved + 4);
  nddata_hand_over();
  EXPECT_EQ(nddata_table().count, 3);
  EXPECT_EQ(std::vector<int>(nddata_table().sorted + 1, nddata_table().sorted + 4), saved_sorted);
  EXPECT_EQ(nddata_saved_table().sorted, nullptr);
  // Without the saved sorted index there is nothing to copy: nothing changes.
  nddata_hand_over();
  EXPECT_EQ(nddata_table().count, 3);
  EXPECT_NE(test::read_file(setup.log_path()).find("hand-over skipped"), std::string::npos);

  // Other values do nothing.
  setup.reselect({"fdtd_nddata_sr=0"});
  nddata_hand_over();
  EXPECT_EQ(nddata_table().count, 3);
  EXPECT_EQ(nddata_saved_table().count, 3);
}

TEST(NdTable, HandOverSkipsASavedTableLargerThanTheCurrentOne) {
  MixingSetup setup({"fdtd_nddata_sr=2"});
  fill(5, 10);
  nddata_hand_over();
  fill(1, 30);
  setup.reselect({"fdtd_nddata_sr=1"});
  nddata_hand_over();
  EXPECT_EQ(nddata_table().count, 1);
  EXPECT_EQ(nddata_table().capacity, 1);
  EXPECT_EQ(nddata_saved_table().count, 5);
  EXPECT_NE(nddata_saved_table().sorted, nullptr);
  // The table grows on as before.
  fill(2, 40);
  EXPECT_EQ(nddata_table().count, 3);
  expect_sorted_index();
}

TEST(NdTable, ATableHandedBackWithoutItsSortedIndexSortsItselfWhenItGrows) {
  MixingSetup setup({"fdtd_nddata_sr=2"});
  fill(3, 10);
  nddata_hand_over();
  fill(4, 20);
  setup.reselect({"fdtd_nddata_sr=1"});
  nddata_hand_over();  // the saved table loses its sorted index
  setup.reselect({"fdtd_nddata_sr=2"});
  nddata_hand_over();  // and comes back as the current one
  ASSERT_EQ(nddata_table().count, 3);
  ASSERT_EQ(nddata_table().sorted, nullptr);
  const Mat again({.inf = 9});
  EXPECT_EQ(add_one(*again), 2);  // found without the index
  fill(3, 9.5);                   // 9.5 fits; the next ones make the table grow
  EXPECT_EQ(nddata_table().count, 6);
  expect_sorted_index();
  fill(2, 30);
  expect_sorted_index();
  EXPECT_EQ(add_one(*again), 2);
}

}  // namespace
}  // namespace dibx
