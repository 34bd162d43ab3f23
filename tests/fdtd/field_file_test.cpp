#include "fdtd/field_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "symbols/userdata.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

// Owns a user data object for a test.
struct Data {
  Data() { userdata_init(&ud); }
  ~Data() { userdata_free(&ud); }
  UserData ud;
};

class FieldFileTest : public testing::Test {
 protected:
  // Writes `text` as the file `name` in the test directory and returns its path.
  std::string file(const char* name, const std::string& text) {
    const std::string path = dir.file(name);
    test::write_file(path, text);
    return path;
  }
  test::TempDir dir;
};

// A radial profile f(r) = 1 + r over 0..5 by 0.1, with an effective index in its header.
std::string radial_profile() {
  std::string text = "51 0 5 2.5 OUTPUT_REAL 3.25 7\n";
  for (int i = 0; i <= 50; ++i) text += std::to_string(1 + 0.1 * i) + "\n";
  return text;
}

TEST_F(FieldFileTest, RadialLineBecomesASquarePlane) {
  const std::string path = file("mode.dat", radial_profile());
  for (int m : {0, 1, 2, -1}) {
    SCOPED_TRACE(m);
    Data d;
    ASSERT_EQ(read_field_file(path.c_str(), &d.ud, m, 1), 1);
    EXPECT_EQ(d.ud.nx, 101);
    EXPECT_EQ(d.ud.ny, 101);
    EXPECT_DOUBLE_EQ(d.ud.x.min, -5);
    EXPECT_DOUBLE_EQ(d.ud.y.max, 5);
    EXPECT_GE(d.ud.type, OUTPUT_AMPLITUDE_3D);
    // The header numbers are carried over to the plane.
    EXPECT_EQ(d.ud.extra[0], 3.25);
    EXPECT_EQ(d.ud.extra[1], 7);
    EXPECT_EQ(d.ud.z_position, 2.5);
    const double r = std::hypot(0.3, 0.4);  // phi = atan2(0.4, 0.3)
    const double phi = std::atan2(0.4, 0.3);
    const double angular = m == 0 ? 1 : m >= 1 ? std::cos(m * phi) : std::sin(-m * phi);
    EXPECT_NEAR(userdata_value2(&d.ud, 0.3, 0.4).real(), (1 + r) * angular, 1e-2);
    EXPECT_NEAR(userdata_value2(&d.ud, 0, 0).real(), m == 0 ? 1 : 0, 1e-12);
    if (m == 1) {  // cos(phi) vanishes along the y axis
      for (double y : {-4.0, -1.0, 2.0, 5.0}) EXPECT_EQ(userdata_value2(&d.ud, 0, y).real(), 0);
    }
  }
}

TEST_F(FieldFileTest, PlaneDataIsKeptAsRead) {
  const std::string path =
      file("plane.dat", "2 0 1 0 OUTPUT_REAL_IMAG_3D 1.5\n2 0 1\n1 0 2 0 3 0 4 -8\n");
  Data d;
  ASSERT_EQ(read_field_file(path.c_str(), &d.ud, 3, 1), 1);
  EXPECT_EQ(d.ud.nx, 2);
  EXPECT_EQ(d.ud.extra[0], 1.5);
  EXPECT_EQ(userdata_value2(&d.ud, 1, 1), UserCell(4, -8));
}

TEST_F(FieldFileTest, UnusableProfilesAreRefusedBeforeAllocating) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"one point", "1 2 2 0 OUTPUT_REAL\n1\n", "invalid user data file format."},
      {"no radius", "3 0 0 0 OUTPUT_REAL\n1 2 3\n", "invalid user data file format."},
      // 0 .. 1e6 by 0.5: a plane of 4e6 points per side.
      {"huge plane", "/r\n3 0 1e6 0 OUTPUT_REAL\n0 1 0.5 1 1e6 1\n", "out of memory."},
      // 0 .. 1e3 by 0.5: 4001 points per side took seconds and half a gigabyte.
      {"large plane", "/r\n3 0 1e3 0 OUTPUT_REAL\n0 1 0.5 1 1e6 1\n", "out of memory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("bad.dat", c.text);
    Data d;
    test::expect_error([&] { read_field_file(path.c_str(), &d.ud, 0, 1); }, c.message);
    EXPECT_EQ(d.ud.nx, 0);
  }
  // Without `report` the size failure is silent.
  const std::string path = file("bad.dat", cases[2].text);
  Data d;
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_field_file(path.c_str(), &d.ud, 0, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace dibx
