// write keeps the design as it was written: over generated designs with every component type
// and every placement form, the written file lays out as the original and writes back as
// itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;
using test::TempDir;

// Generates the text of a design from a seed. The helpers draw from rng_ in turn, and n_ holds the
// number of the component being written, so that a reference can point back to one already in the
// text. The order of the draws decides the design: one more draw changes what follows it for a
// given seed, and another compiler or standard library may give a different design for the same
// seed.
class DesignGenerator {
 public:
  DesignGenerator(unsigned seed, std::string part) : rng_(seed), part_(std::move(part)) {}

  std::string design() {
    std::string text =
        "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\nbackground_index = 1.5\n"
        "free_space_wavelength = 1.55\nL = " +
        number(2, 9) + "\nW = " + number(0.5, 2) + "\n";
    const int count = pick(4, 9);
    for (n_ = 1; n_ <= count; ++n_) text += component();
    return text;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // The bounds have to be multiples of 0.25, as the casts drop any remainder: number(0.5, 2) draws
  // from 2 to 8, and a 5 becomes "1.25".
  std::string number(double lo, double hi) {
    // Quarters: exact in binary and in the written text.
    const int quarters = std::uniform_int_distribution<int>(static_cast<int>(lo * 4),
                                                            static_cast<int>(hi * 4))(rng_);
    char text[32];
    std::snprintf(text, sizeof text, "%g", quarters / 4.0);
    return text;
  }
  // Needs n_ >= 2: for the first component the range would run from 1 to 0, which the distribution
  // does not allow. place() and begin() check n_ before they call it.
  std::string earlier() { return std::to_string(pick(1, n_ - 1)); }

  // A coordinate in one of the placement forms: a number, an expression, or an offset from the
  // begin or end of an earlier component (of any type), named as a segment or a component, or
  // (`angle`, for x) at an angle from the end of one.
  std::string place(char axis, bool angle = false) {
    // The first component has nothing to refer to, so it gets only the number or the expression.
    // Without `angle`, form 5 repeats form 3.
    const int form = n_ == 1 ? pick(0, 1) : pick(0, 5);
    const std::string offset = form == 1 ? (axis == 'x' ? "W/2" : "L") : number(-3, 3);
    switch (form) {
      case 2:
        return offset + " rel begin segment " + earlier();
      case 3:
        return offset + " rel end segment " + earlier();
      case 4:
        return offset + " rel begin component " + earlier();
      case 5:
        return angle ? number(-30, 30) + " deg rel end segment " + earlier()
                     : offset + " rel end segment " + earlier();
      default:
        return offset;
    }
  }

  std::string begin() {
    // One time in six, from the second component on, the begin is attached as a whole, with no
    // separate x and z.
    if (n_ > 1 && pick(0, 5) == 0) return "\tbegin = attach end segment " + earlier() + "\n";
    return "\tbegin.x = " + place('x') + "\n\tbegin.z = " + place('z') + "\n";
  }
  // The end of a segment or region, after its begin.
  std::string end() {
    // Both coordinates can be measured from the component's own begin, which is named as a segment
    // even inside a simulation_region. z always is, by L (at least 2) or by 1 to 5, so the end
    // lies at least 1 beyond the begin and the length is never zero.
    return "\tend.x = " +
           (pick(0, 1) ? place('x', true)
                       : number(-2, 2) + " rel begin segment " + std::to_string(n_)) +
           "\n\tend.z = " + (pick(0, 1) ? "L" : number(1, 5)) + " rel begin segment " +
           std::to_string(n_) + "\n";
  }

  std::string component() {
    const std::string n = std::to_string(n_);
    switch (pick(0, 6)) {
      case 0:
        return "segment " + n + "\n" + begin() + end() + "\tbegin.width = W\nend segment\n";
      case 1:
        return "polygon " + n +
               "\n\tcount = 3\n\tpoints =\n\t\t0 0\n\t\t1 0\n\t\t0.5 2\n\tend points\n\tangle = " +
               number(-45, 45) + "\n" + begin() + "end polygon\n";
      case 2:
        return "lens " + n + "\n\trfront = " + number(3, 6) + "\n\trback = " + number(3, 6) +
               "\n\ttcenter = 1\n" + begin() + "\tbegin.width = 2\nend lens\n";
      case 3:
        return "mark " + n + "\n\ttype = MARK_CROSS\n\tthickness = 0.25\n" + begin() +
               "\tbegin.width = 1\nend mark\n";
      case 4:
        return "time_monitor " + n + "\n\ttype = TIMEMON_POWER\n" + begin() +
               "\tbegin.width = 2*W\nend time_monitor\n";
      case 5:
        return "simulation_region " + n + "\n" + begin() + end() +
               "\tbegin.width = 4\nend simulation_region\n";
      default:
        // P is also defined in the part file of the test below, where it sets the end.x of segment
        // 1; the reference gives it a local value that depends on the outer W.
        return "circuit_reference " + n + "\n\tindfile = " + part_ + "\n" + begin() +
               "\treference_angle = " + number(-20, 20) +
               "\n\tlocal_symbols\n\t\tP = 2*W\n\tend local_symbols\nend circuit_reference\n";
    }
  }

  std::mt19937 rng_;
  std::string part_;
  int n_ = 0;
};

TEST(CliWrite, WrittenDesignsLayOutAsTheOriginalAndWriteBackAsThemselves) {
  TempDir dir;
  test::write_file(
      dir.file("part.ind"),
      "P = 1\nalpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\n"
      "segment 1\n\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = P\n\tend.z = 3\nend segment\n"
      "lens 2\n\trfront = 4\n\ttcenter = 1\n\tbegin.x = 0 rel end segment 1\n"
      "\tbegin.z = 2 rel end segment 1\n\tbegin.width = 2\nend lens\n");
  for (unsigned seed = 1; seed <= 40; ++seed) {
    DesignGenerator generate(seed, "part.ind");  // found beside the design
    const std::string original = dir.file("design.ind");
    const std::string once = dir.file("once.ind");
    const std::string twice = dir.file("twice.ind");
    const std::string text = generate.design();
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + text);
    test::write_file(original, text);
    // The original is compared with the first written file only by layout; equality of the text
    // itself is asked between the first and the second written file.
    const Result laid = run_cli({"layout", original});
    ASSERT_EQ(laid.status, kExitOk) << laid.err << laid.printed;
    Result r = run_cli({"write", original, once});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
    const std::string written = test::read_file(once);
    SCOPED_TRACE("written\n" + written);
    // The numbers in the generated text stay within 45 either way, so an exponent of +30 could
    // only come from the write.
    EXPECT_EQ(written.find("e+30"), std::string::npos);
    // Checked in both directions: a reference has to stay a reference and not be replaced by the
    // components of the part, which equal layouts alone might not show.
    EXPECT_EQ(written.find("circuit_reference") != std::string::npos,
              text.find("circuit_reference") != std::string::npos);
    r = run_cli({"layout", once});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
    EXPECT_EQ(r.out, laid.out);
    r = run_cli({"write", once, twice});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
    EXPECT_EQ(test::read_file(twice), written);
  }
}

}  // namespace
}  // namespace dibx::cli
