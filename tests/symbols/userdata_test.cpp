/*
 * Checks how sampled complex data in one, two and three dimensions is read, built and evaluated. A
 * test feeds text through a temporary file, or arrays directly, into a UserData and then asks
 * userdata_value1, userdata_value2 or userdata_value3 for points on, between and outside the
 * samples. The expected numbers follow from linear interpolation, and the boundary field decides
 * what lies outside: 1 fades to zero over one step, 2 holds the edge value. One object is
 * initialised once, filled again and again, and freed at the end.
 */
#include "symbols/userdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "symbols/design_handle.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::expect_error;
using test::TempDir;
using test::write_file;

// A UserData read from text written into a temporary file.
class UserDataFile : public testing::Test {
 protected:
  UserDataFile() { userdata_init(&ud_); }
  ~UserDataFile() override { userdata_free(&ud_); }
  // Rewrites the same file and refills the same object, so a second read in a test must replace
  // what the first one left. The mode is assigned on each call because userdata_read leaves it
  // alone; otherwise a read with 2 would carry over into the next.
  int read(const std::string& text, int boundary = 1) {
    write_file(dir_.file("u.dat"), text);
    ud_.boundary = boundary;
    return userdata_read(&ud_, dir_.file("u.dat").c_str());
  }
  // The wanted value is complex, so one written as a single number such as 1 also demands a zero
  // imaginary part. The tolerance is there for phases: the cosine of 90 degrees does not come out
  // as exactly 0.
  void expect_values1(const std::vector<std::pair<double, UserCell>>& points) {
    for (const auto& [x, want] : points) {
      SCOPED_TRACE(x);
      const UserCell v = userdata_value1(&ud_, x);
      EXPECT_NEAR(v.real(), want.real(), 1e-12);
      EXPECT_NEAR(v.imag(), want.imag(), 1e-12);
    }
  }
  TempDir dir_;
  UserData ud_;
};

TEST_F(UserDataFile, InterpolatesOneDimensionAndFadesOverOneStep) {
  // The header gives count, minimum, maximum, z position and type, so the samples 1, 2, 3 sit at x
  // = 0, 1, 2. Line breaks between the samples carry no meaning.
  ASSERT_EQ(read("/ a comment\n3 0 2 0 OUTPUT_REAL\n1 2\n3\n"), 1);
  EXPECT_EQ(userdata_status(), kUserDataOk);
  EXPECT_EQ(ud_.type, OUTPUT_REAL);
  EXPECT_EQ(ud_.nonuniform, 0);
  // An extra field that the header leaves out holds -1e30.
  EXPECT_EQ(ud_.extra[0], -1e30);
  // The step is 1: at -0.5 the edge value 1 has faded half way to 0.5, at 2.5 the edge value 3 to
  // 1.5, and from one full step outside the result is 0.
  expect_values1({{0, 1}, {1.5, 2.5}, {-0.5, 0.5}, {-1, 0}, {-7, 0}, {2.5, 1.5}, {3, 0}, {9, 0}});
  ASSERT_EQ(read("3 0 2 0 OUTPUT_REAL\n1 2 3\n", 2), 1);
  EXPECT_EQ(ud_.boundary, 2);  // reading keeps the caller's boundary mode
  expect_values1({{-0.5, 1}, {3, 3}, {2.5, 3}, {0.5, 1.5}});
}

TEST_F(UserDataFile, ConvertsEachPointByItsType) {
  struct Case {
    const char* text;
    UserCell at_zero;
  };
  // Amplitude and phase are polar, with the phase in degrees: 2 at 90 gives (0, 2) and 2 at 180
  // gives (-2, 0). The types with two parts take two numbers per point, the others one.
  const Case cases[] = {
      {"1 0 1 0 OUTPUT_AMPLITUDE\n4\n", {4, 0}},      {"1 0 1 0 OUTPUT_IMAG\n4\n", {0, 4}},
      {"1 0 1 0 OUTPUT_REAL_IMAG\n4 -3\n", {4, -3}},  {"1 0 1 0 OUTPUT_AMP_PHASE\n2 90\n", {0, 2}},
      {"1 0 1 0 OUTPUT_AMP_PHASE\n2 180\n", {-2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(read(c.text), 1);
    expect_values1({{0, c.at_zero}});
  }
  // A single point: the step is max - min.
  EXPECT_DOUBLE_EQ(ud_.x.step, 1.0);
  // The object still holds the last case, -2 at x = 0. With a step of 1 it fades to -1 half a step
  // away on either side and is 0 at 1.5.
  expect_values1({{-0.5, {-1, 0}}, {0.5, {-1, 0}}, {1.5, {0, 0}}});
  // Numbers beyond the double range read as infinity or zero, by their magnitude.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  // The long literal has 400 zeros after the point, which makes it 1e-401: below the smallest
  // double, with no exponent to announce it.
  ASSERT_EQ(read("3 0 2 0 OUTPUT_REAL\n-1e999 1e-999 " + tiny + "\n"), 1);
  // Samples are stored from index 1.
  EXPECT_EQ(ud_.values[1].real(), -HUGE_VAL);
  EXPECT_EQ(ud_.values[2].real(), 0.0);
  EXPECT_EQ(ud_.values[3].real(), 0.0);
}

TEST_F(UserDataFile, ReadsTheHeaderFields) {
  // A 3D type adds a second header line for y. Numbers after the type name go into extra in their
  // order.
  ASSERT_EQ(read("2 0 1 12.5 OUTPUT_REAL_3D 7 8\n2 0 1\n1 2 3 4\n"), 1);
  EXPECT_EQ(ud_.z_dependent, 0);
  EXPECT_EQ(ud_.z_position, 12.5);
  EXPECT_EQ(ud_.nx, 2);
  EXPECT_EQ(ud_.ny, 2);
  EXPECT_EQ(ud_.extra[0], 7);
  EXPECT_EQ(ud_.extra[1], 8);
  EXPECT_EQ(ud_.extra[2], -1e30);
  EXPECT_NE(ud_.grid, nullptr);
  // Only the first comment line decides about listed coordinates.
  const std::pair<const char*, int> comments[] = {
      {"/r a,b\n", 0}, {"/r\n/x\n", 1}, {"/x\n/r\n", 0}, {"/rows\n", 1}};
  for (const auto& [comment, listed] : comments) {
    SCOPED_TRACE(comment);
    // The four numbers suit both readings: as listed pairs they are 5 at 0 and 6 at 1, and without
    // listed coordinates they are more than the two samples needed.
    ASSERT_EQ(read(std::string(comment) + "2 0 1 0 OUTPUT_REAL\n0 5 1 6\n"), 1);
    EXPECT_EQ(ud_.nonuniform, listed);
  }
}

TEST_F(UserDataFile, ListedCoordinatesInOneAndTwoDimensions) {
  // Each sample is a coordinate followed by its value: 10 at 0, 20 at 1, 40 at 3. The outer
  // spacings 1 and 2 put zero padding points at -1 and 5, so x = 4 lies half way down from 40 and
  // gives 20.
  ASSERT_EQ(read("/r\n3 0 3 0 OUTPUT_REAL\n0 10 1 20 3 40\n"), 1);
  EXPECT_EQ(ud_.xs[0], -1);  // min - first spacing
  EXPECT_EQ(ud_.xs[4], 5);   // max + last spacing
  expect_values1({{0.5, 15}, {2, 30}, {-0.5, 5}, {4, 20}, {5, 0}, {-1, 0}});

  // The row after the headers is a dummy 0 and then the y coordinates 0 and 1; each later row is
  // an x followed by its values. The point (1, 0.5) is the middle of the cell, so it gives the
  // mean of 1, 2, 3 and 4.
  ASSERT_EQ(read("/r\n2 0 2 0 OUTPUT_REAL_3D\n2 0 1\n0 0 1\n0 1 2\n2 3 4\n"), 1);
  EXPECT_DOUBLE_EQ(userdata_value2(&ud_, 1, 0.5).real(), 2.5);
  EXPECT_DOUBLE_EQ(userdata_value2(&ud_, 2, 1).real(), 4);
  EXPECT_DOUBLE_EQ(userdata_value2(&ud_, 3, 1).real(), 2);  // half way into the padding

  testing::internal::CaptureStdout();
  // The dummy is 5 here. That prints a message, but the read still succeeds and the y coordinate
  // 0.5 after it is used.
  ASSERT_EQ(read("/r\n1 0 1 0 OUTPUT_REAL_3D\n1 0 1\n5 0.5\n0 9\n"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: Input file should have a dummy first Y valuea as 0.0\n");
  EXPECT_DOUBLE_EQ(userdata_value2(&ud_, 0, 0.5).real(), 9);
}

TEST_F(UserDataFile, PadsTwoDimensionalGrids) {
  // x is the outer index: the row for x = 0 holds (1, 0) and (2, 0) at y = 0 and 1, the row for x
  // = 1 holds (3, 0) and (4, -8).
  const std::string grid = "2 0 1 0 OUTPUT_REAL_IMAG_3D\n2 0 1\n1 0  2 0\n3 0  4 -8\n";
  ASSERT_EQ(read(grid), 1);
  struct Point {
    double x, y;
    UserCell want;
  };
  // Outside a corner both directions fade: (-0.5, -0.5) gives half of half of 1, which is 0.25.
  // Halves are exact in binary, so the results can be compared without a tolerance.
  const Point zeros[] = {{0, 0, {1, 0}},      {1, 1, {4, -8}},        {0.5, 0.5, {2.5, -2}},
                         {-0.5, 0, {0.5, 0}}, {0, 1.5, {1, 0}},       {-1, 0.5, {0, 0}},
                         {2, 2, {0, 0}},      {-0.5, -0.5, {0.25, 0}}};
  for (const Point& p : zeros) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(userdata_value2(&ud_, p.x, p.y), p.want);
  }
  ASSERT_EQ(read(grid, 2), 1);
  // Each coordinate is held at its nearest edge: (-3, 3) becomes (0, 1) and gives 2, (1.5, 0)
  // becomes (1, 0) and gives 3.
  const Point copies[] = {{-0.5, 0, {1, 0}}, {5, 5, {4, -8}}, {-3, 3, {2, 0}}, {1.5, 0, {3, 0}}};
  for (const Point& p : copies) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(userdata_value2(&ud_, p.x, p.y), p.want);
  }
}

TEST_F(UserDataFile, InterpolatesZDependentGrids) {
  // z outermost, then x, then y.
  ASSERT_EQ(read("2 0 1 Z_DEPENDENT OUTPUT_REAL_3D\n2 0 1\n2 0 10\n"
                 "0 1 2 3\n"
                 "10 11 12 13\n"),
            1);
  // The word Z_DEPENDENT stands where the z position would be, and a third header line then
  // describes the z samples.
  EXPECT_EQ(ud_.z_dependent, 1);
  EXPECT_EQ(ud_.z_position, 0.0);
  EXPECT_DOUBLE_EQ(userdata_value3(&ud_, 1, 0, 0).real(), 2);
  EXPECT_DOUBLE_EQ(userdata_value3(&ud_, 0, 1, 10).real(), 11);
  // The planes average 1.5 at z = 0 and 11.5 at z = 10; half way between them is 6.5.
  EXPECT_DOUBLE_EQ(userdata_value3(&ud_, 0.5, 0.5, 5).real(), 6.5);
  EXPECT_DOUBLE_EQ(userdata_value3(&ud_, 0, 0, -5).real(), 0);
  // The z step is 10, so 15 is half a step beyond the sample 10 and gives 5.
  EXPECT_DOUBLE_EQ(userdata_value3(&ud_, 0, 0, 15).real(), 5);
  EXPECT_EQ(userdata_value2(&ud_, 0, 0), UserCell());  // no two-dimensional data
  ASSERT_EQ(read("1 0 1 Z_DEPENDENT OUTPUT_REAL_3D\n1 0 1\n1 0 1\n7\n", 2), 1);
  EXPECT_DOUBLE_EQ(userdata_value3(&ud_, -9, 9, -9).real(), 7);
}

TEST_F(UserDataFile, RejectsWhatTheFileCannotHold) {
  // Counts must be positive and not wildly beyond what the file holds: a billion points announced
  // with three values is refused, unlike the small shortfall further down. Two counts of
  // 2000000000 each fit a 32-bit int, but their product, 4e18, does not.
  const char* invalid[] = {
      "-3 0 1 0 OUTPUT_REAL\n1 2 3\n",
      "0 0 1 0 OUTPUT_REAL\n",
      "1000000000 0 1 0 OUTPUT_REAL\n1 2 3\n",
      "2 0 1 0 OUTPUT_REAL_3D\n-2 0 1\n1 2 3 4\n",
      "2000000000 0 1 0 OUTPUT_REAL_3D\n2000000000 0 1\n1\n",
      "2 0 1 Z_DEPENDENT OUTPUT_REAL_3D\n2 0 1\n99999999 0 1\n1 2 3 4\n",
      "",
      "x y z\n",
  };
  for (const char* text : invalid) {
    SCOPED_TRACE(text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read(text), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: invalid user data file format."),
              std::string::npos);
    EXPECT_EQ(userdata_status(), kUserDataBadFormat);
    EXPECT_EQ(ud_.values, nullptr);
  }
  // A file that stops early keeps what it has; the rest reads as 0.
  ASSERT_EQ(read("4 0 3 0 OUTPUT_REAL\n5.000000 6.000000\n"), 1);
  expect_values1({{0, 5}, {1, 6}, {2, 0}, {3, 0}});
  ASSERT_EQ(read("4 0 3 0 OUTPUT_REAL\n5 x 7 8\n"), 1);
  // Reading ends at the x. Skipping it would put 8 at the third point, and counting it as one
  // value would put 7 there.
  expect_values1({{0, 5}, {2, 0}});
}

TEST_F(UserDataFile, ReportsFailures) {
  write_file(dir_.file("u.dat"), "3 0 2 0 OUTPUT_FOO\n1 2 3\n");
  const std::string name = dir_.file("u.dat");
  // Under the trap in expect_error the first raised error ends the call, so a single message is
  // printed.
  expect_error([&] { userdata_read(&ud_, name.c_str()); }, "invalid input file format.");
  EXPECT_EQ(userdata_status(), kUserDataBadFormat);
  testing::internal::CaptureStdout();
  // Without a trap the same call goes on after the unknown type, adds the general format message
  // and returns 0.
  EXPECT_EQ(userdata_read(&ud_, name.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: invalid input file format.\n\nError: invalid user data file format.\n");
  // A directory is no data file: refused before anything is read.
  expect_error([&] { userdata_read(&ud_, dir_.path().c_str()); },
               "can't read user data file " + dir_.path().string() + ": not a regular file.");
  EXPECT_EQ(userdata_status(), kUserDataCannotOpen);
  const std::string missing = dir_.file("missing.dat");
  expect_error([&] { userdata_read(&ud_, missing.c_str()); },
               "can't open user data file " + missing + ".");
  EXPECT_EQ(userdata_status(), kUserDataCannotOpen);
}

TEST(UserDataEval, ReadsTheFileOnEveryCall) {
  TempDir dir;
  const std::string name = dir.file("f.dat");
  write_file(name, "2 0 1 0 OUTPUT_REAL_IMAG\n1 2 3 4\n");
  // The result is the middle of (1, 2) and (3, 4). The last argument is the number of coordinates
  // the caller means to give.
  EXPECT_EQ(userdata_eval(name.c_str(), 0.5, 0, 0, 1), UserCell(2, 3));
  write_file(name, "2 0 1 0 OUTPUT_REAL_IMAG\n5 2 3 4\n");
  EXPECT_EQ(userdata_eval(name.c_str(), 0.5, 0, 0, 1), UserCell(4, 3));
  // "$sym" names the file held by a symbol of the current design.
  CircuitPtr c = test::make_design({"file=" + name});
  // The setting would outlast this test, so it is cleared below, before c releases the circuit it
  // points to.
  set_current_design(c.get());
  EXPECT_EQ(userdata_eval("$file", 0, 0, 0, 1), UserCell(5, 2));
  set_current_design(nullptr);
  expect_error([&] { userdata_eval(name.c_str(), 0, 1, 0, 2); },
               "userdata function expecting 1 coordinate for file=" + name);
  testing::internal::CaptureStdout();
  // With no trap the mismatch only prints its message: y = 7 has no effect and x = 1 gives its own
  // sample.
  EXPECT_EQ(userdata_eval(name.c_str(), 1, 7, 0, 2), UserCell(3, 4));  // interpolated anyway
  testing::internal::GetCapturedStdout();
  write_file(name, "1 0 1 0 OUTPUT_REAL_3D\n1 0 1\n3\n");
  expect_error([&] { userdata_eval(name.c_str(), 0, 0, 0, 3); },
               "userdata function expecting 2 coordinates for file=" + name);
  write_file(name, "1 0 1 Z_DEPENDENT OUTPUT_REAL_3D\n1 0 1\n1 0 1\n3\n");
  expect_error([&] { userdata_eval(name.c_str(), 0, 0, 0, 1); },
               "userdata function expecting 3 coordinates for file=" + name);
  testing::internal::CaptureStdout();
  // Without a trap, a file that cannot be opened evaluates to zero.
  EXPECT_EQ(userdata_eval(dir.file("none").c_str(), 0, 0, 0, 1), UserCell());
  testing::internal::GetCapturedStdout();
}

TEST(UserDataSamples, BuildTheSameObjectsAsFiles) {
  TempDir dir;
  UserData ud;
  userdata_init(&ud);
  const double line[] = {0, 1, 2, 3};  // 1-based
  // Count, minimum and maximum come in the order of a file header. The type follows from the
  // elements and the dimensions: double gives the real types, UserCell the ones with an imaginary
  // part.
  ASSERT_EQ(userdata_from_samples(&ud, 3, 0, 2, line), 1);
  EXPECT_EQ(ud.type, OUTPUT_REAL);
  EXPECT_DOUBLE_EQ(userdata_value1(&ud, 1.5).real(), 2.5);
  EXPECT_DOUBLE_EQ(userdata_value1(&ud, -0.5).real(), 0.5);

  const UserCell cline[] = {{}, {1, 1}, {3, -1}};
  ud.boundary = 2;
  ASSERT_EQ(userdata_from_samples(&ud, 2, 0, 1, cline), 1);
  EXPECT_EQ(ud.type, OUTPUT_REAL_IMAG);
  EXPECT_EQ(userdata_value1(&ud, 0.5), UserCell(2, 0));
  EXPECT_EQ(userdata_value1(&ud, 1.5), UserCell(3, -1));

  const UserCell r1[] = {{}, {1, 0}, {2, 0}}, r2[] = {{}, {3, 0}, {4, 4}};
  // The row pointers are 1-based too, hence the null in front.
  const UserCell* rows[] = {nullptr, r1, r2};
  ud.boundary = 1;
  ASSERT_EQ(userdata_from_samples(&ud, 2, 0, 1, 2, 0, 1, rows), 1);
  EXPECT_EQ(ud.type, OUTPUT_REAL_IMAG_3D);
  // The mean of (1, 0), (2, 0), (3, 0) and (4, 4).
  EXPECT_EQ(userdata_value2(&ud, 0.5, 0.5), UserCell(2.5, 1));

  const double d1[] = {0, 5}, *drows[] = {nullptr, d1};
  ASSERT_EQ(userdata_from_samples(&ud, 1, 0, 1, 1, 0, 1, drows), 1);
  EXPECT_EQ(ud.type, OUTPUT_REAL_3D);
  EXPECT_EQ(userdata_value2(&ud, 0, 0), UserCell(5, 0));

  const double z1[] = {0, 1, 2}, z2[] = {0, 3, 4};
  const double* yz1[] = {nullptr, z1, z2};
  // The first count, 1, belongs to x and matches the single entry here, so x is the outermost
  // level, whereas in a file z is.
  const double* const* cube[] = {nullptr, yz1};
  ASSERT_EQ(userdata_from_samples(&ud, 1, 0, 1, 2, 0, 1, 2, 0, 1, cube), 1);
  EXPECT_EQ(ud.z_dependent, 1);
  EXPECT_DOUBLE_EQ(userdata_value3(&ud, 0, 0.5, 0.5).real(), 2.5);

  expect_error([&] { userdata_from_samples(&ud, 0, 0, 1, line); },
               "invalid user data file format.");
  userdata_free(&ud);
  EXPECT_EQ(ud.boundary, 1);
}

}  // namespace
}  // namespace dibx
