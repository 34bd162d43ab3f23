#include "runtime/arrays.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <complex>
#include <cstdint>
#include <string>

#include "tests/test_support.h"

namespace dibx {
namespace {

using test::read_file;
using test::TempDir;

class ArraysTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VORTA_BALLOC");
    unsetenv("VORTA_BALLOC_DEBUG");
    reset_array_state();
  }
  void TearDown() override { reset_array_state(); }
  TempDir dir;
};

TEST_F(ArraysTest, IndexBaseKeepsOneSavedValue) {
  EXPECT_EQ(index_base(), 1);
  EXPECT_EQ(restore_index_base(), 1);  // nothing saved: back to 1
  EXPECT_EQ(set_index_base(0), 0);
  EXPECT_EQ(set_index_base(3), 3);  // saves 0, forgetting the 1
  EXPECT_EQ(restore_index_base(), 0);
  EXPECT_EQ(restore_index_base(), 1);
}

TEST_F(ArraysTest, RowsCoverEveryIndexAndStartZeroed) {
  double** a = alloc_rows<double>(3, 4);
  ASSERT_NE(a, nullptr);
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 4; ++j) {
      EXPECT_EQ(a[i][j], 0.0);
      a[i][j] = i * 10 + j;
    }
  EXPECT_EQ(a[3][4], 34.0);
  free_rows(a);
  free_rows<double>(nullptr);

  EXPECT_EQ(alloc_rows<double>(-1, 2), nullptr);
  EXPECT_EQ(alloc_rows<double>(2, -1), nullptr);
  double** single = alloc_rows<double>(0, 0);  // one row of one element
  ASSERT_NE(single, nullptr);
  single[0][0] = 1.0;
  free_rows(single);
}

TEST_F(ArraysTest, SeparateCellsCoverTheBaseRangeOnly) {
  set_index_base(1);
  double*** c = alloc_cube<double>(2, 3, 4);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[0][1], nullptr);  // below the base: no cell
  EXPECT_EQ(c[1][0], nullptr);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 0; k <= 4; ++k) c[i][j][k] = i * 100 + j * 10 + k;
  EXPECT_EQ(c[2][3][4], 234.0);
  free_cube(c);
  EXPECT_EQ(alloc_cube<double>(0, 3, 4), nullptr);  // n0 below the base
  EXPECT_EQ(alloc_cube<double>(2, 3, -1), nullptr);
}

TEST_F(ArraysTest, BlockModeStridesAreMultiplesOf16Bytes) {
  setenv("VORTA_BALLOC", "1", 1);
  EXPECT_EQ(cube_cell_count(8, 2), 4u);  // 3 doubles = 24 bytes -> 32
  EXPECT_EQ(cube_cell_count(16, 2), 3u);
  EXPECT_EQ(cube_cell_count(4, 0), 4u);
  EXPECT_EQ(cube_cell_count(12, 1), 4u);

  set_index_base(0);
  double*** c = alloc_cube<double>(2, 3, 2);
  ASSERT_NE(c, nullptr);
  const auto addr = [&](int i, int j) { return reinterpret_cast<std::uintptr_t>(c[i][j]); };
  EXPECT_EQ(addr(0, 1) - addr(0, 0), 32u);
  EXPECT_EQ(addr(1, 0) - addr(0, 0), 4 * 32u);  // a row of n1 - base + 1 = 4 cells
  EXPECT_EQ(addr(2, 3) - addr(0, 0), (4 * 2 + 3) * 32u);
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 3; ++j)
      for (int k = 0; k <= 2; ++k) c[i][j][k] = 1.0;
  free_cube(c);
  EXPECT_EQ(read_file(dir.log_path()), "Block Allocation set to 1.\n");
}

// Made with base 0 and freed under base 2: the seven cells [0..1][*] and [*][0..1] are
// released only when free_cube uses the base the cube was made with. The allocator's count of
// bytes in use shows such a leak in every build (LeakSanitizer reports it too, where it runs);
// the count moves by a few small chunks of its own, far below one 4 KiB cell. (A block-mode
// cube frees its one block whatever the base.)
TEST_F(ArraysTest, FreeCubeUsesTheBaseItWasMadeWith) {
  constexpr int kCellFloats = 1023;
  constexpr std::size_t kCellBytes = (kCellFloats + 1) * sizeof(float);
  set_index_base(0);
  free_cube(alloc_cube<float>(3, 3, kCellFloats));  // settles the allocator's caches
  const std::size_t in_use = mallinfo2().uordblks;
  float*** c = alloc_cube<float>(3, 3, kCellFloats);
  const bool made = c && c[0][0] && c[3][3];
  set_index_base(2);
  free_cube(c);
  const std::size_t after = mallinfo2().uordblks;
  EXPECT_TRUE(made);
  EXPECT_LT(after, in_use + kCellBytes);
  restore_index_base();
  restore_index_base();
}

TEST_F(ArraysTest, DebugTraceListsEveryCell) {
  setenv("VORTA_BALLOC", "0", 1);
  setenv("VORTA_BALLOC_DEBUG", "1", 1);
  double*** c = alloc_cube<double>(1, 2, 0);
  ASSERT_NE(c, nullptr);
  const std::string expected =
      "Block Allocation set to 0.\nm=" + std::to_string(reinterpret_cast<std::uintptr_t>(c)) +
      "\nm[1][1]=" + std::to_string(reinterpret_cast<std::uintptr_t>(c[1][1])) +
      "\nm[1][2]=" + std::to_string(reinterpret_cast<std::uintptr_t>(c[1][2])) + "\n";
  free_cube(c);
  EXPECT_EQ(read_file(dir.log_path()), expected);
  log_printf("after\n");  // the held stream was released: plain appends work again
  EXPECT_EQ(read_file(dir.log_path()), expected + "after\n");
}

TEST_F(ArraysTest, EstimatesFollowTheSizeFormulas) {
  // rows: b = r16(4 * 8) + 8 = 40; (40 + 4) * 3 + 48 = 180
  EXPECT_DOUBLE_EQ(estimate_rows_bytes(3, 4, 8), 180.0);
  // b = r16(3 * 8) + 8 = 40; same shape
  EXPECT_DOUBLE_EQ(estimate_rows_bytes(3, 3, 8), 180.0);
  // cube: b = r16(2 * 8) + 8 = 24; p = 3 * 28 + 32 = 116; 2 * 120 + 124 = 364
  EXPECT_DOUBLE_EQ(estimate_cube_bytes(2, 3, 2, 8), 364.0);
  EXPECT_DOUBLE_EQ(estimate_rows_bytes(0, 0, 8), 8.0 + 8.0);
}

}  // namespace
}  // namespace dibx
