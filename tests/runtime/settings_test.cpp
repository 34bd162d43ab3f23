/*
 * Checks how settings are located, read and written in INI files, and how numbers are taken from
 * them, from environment variables and from plain text. The fixture points XDG_CONFIG_HOME at a
 * temporary directory, where the bare name VORTA.INI is then found, and resets the current file
 * and the clock mode. Tests write a file, call the typed readers or writers, and compare values or
 * the whole file text.
 */
#include "runtime/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <filesystem>

#include "runtime/environment.h"
#include "runtime/file_io.h"
#include "runtime/ini_file.h"
#include "runtime/numbers.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VORTA_INIPATH", "HOMEDRIVE", "HOMEPATH", "VORTA_CLOCKCPUWALL"})
      unsetenv(name);
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    reset_settings();
    // The clock mode is read from the environment once and then kept, so it must be reset after
    // the variable is unset.
    reset_clock_mode();
  }
  TempDir dir;
};

TEST_F(SettingsTest, SettingsPathRules) {
  EXPECT_EQ(settings_path(), "VORTA.INI");
  EXPECT_EQ(settings_section(), "VORTA");
  struct Case {
    const char* name;
    const char* inipath;   // null: unset
    const char* drive;     // null: unset
    const char* homepath;  // null: unset
    const char* expected;
  };
  // A name containing "/" or "\" is used as it is. Otherwise VORTA_INIPATH goes in front, with a
  // separator added if it lacks one, and after that HOMEDRIVE plus HOMEPATH. The home "C:\" counts
  // as none, though "D:\" is used, and a drive without a path is ignored. An empty VORTA_INIPATH
  // still counts as set and keeps the home directory out.
  const Case cases[] = {
      {"a/b.ini", "/ignored", nullptr, nullptr, "a/b.ini"},
      {"a\\b.ini", nullptr, nullptr, nullptr, "a\\b.ini"},
      {"V.INI", nullptr, "C:", "\\", "V.INI"},
      {"V.INI", nullptr, "D:", "\\", "D:\\V.INI"},
      {"V.INI", nullptr, "C:", nullptr, "V.INI"},
      {"V.INI", nullptr, "/home", "/me", "/home/me/V.INI"},
      {"V.INI", "/etc/vorta", "/home", "/me", "/etc/vorta/V.INI"},
      {"V.INI", "/etc/vorta/", nullptr, nullptr, "/etc/vorta/V.INI"},
      {"V.INI", "C:\\ini\\", nullptr, nullptr, "C:\\ini\\V.INI"},
      {"V.INI", "", "/home", "/me", "V.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Keeps null (unset) apart from "" (set but empty), which give different paths. Setting the
    // three variables anew per row stops values leaking from the row before.
    const auto set = [](const char* name, const char* value) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    };
    set("VORTA_INIPATH", c.inipath);
    set("HOMEDRIVE", c.drive);
    set("HOMEPATH", c.homepath);
    set_ini_file(c.name, "SEC");
    EXPECT_EQ(settings_path(), c.expected);
    EXPECT_EQ(settings_section(), "SEC");
  }
}

TEST_F(SettingsTest, TypedReadersConvertLikeDecimalConversion) {
  write_file(dir.file("VORTA.INI"),
             "[VORTA]\nn=12abc\nword=abc\nbig=123456789\nx=2.5e3xyz\nneg= -4\n[QRUN]\nq=7\n");
  EXPECT_EQ(ini_get_int("n", 5), 12);
  // The default is for missing keys only; a value that is present but has no leading number reads
  // as 0.
  EXPECT_EQ(ini_get_int("word", 5), 0);
  EXPECT_EQ(ini_get_int("big", 5), 123456789);  // not cut at 7 characters
  EXPECT_EQ(ini_get_int("missing", -42), -42);
  EXPECT_EQ(ini_get_int("neg", 0), -4);
  EXPECT_EQ(ini_section_get_int("QRUN", "q", 0), 7);
  EXPECT_DOUBLE_EQ(ini_get_double("x", 1), 2500.0);
  EXPECT_EQ(ini_get_double("missing", 1.0 / 3.0), 1.0 / 3.0);  // a default keeps its digits
  EXPECT_EQ(ini_get_double("missing", HUGE_VAL), HUGE_VAL);
  EXPECT_EQ(ini_get_double("word", 1.0), 0.0);

  ASSERT_EQ(ini_set_double("x", 0.1 + 0.2), 1);
  ASSERT_EQ(ini_set_double("new", -1e30), 1);
  // 0.1 + 0.2 is 0.30000000000000004 in binary and is written rounded, as 0.3. The existing key
  // changes in place, the new one goes to the end of its section, before [QRUN], and the other
  // lines keep their bytes, even the blank in "neg= -4".
  EXPECT_EQ(read_file(dir.file("VORTA.INI")),
            "[VORTA]\nn=12abc\nword=abc\nbig=123456789\nx=0.3\nneg= -4\nnew=-1e+30\n[QRUN]\nq=7\n");
}

// In such a locale printf would write "0,3", and strtod would stop at the point of "0.3" and
// return 0.
TEST_F(SettingsTest, NumbersStayDecimalPointsUnderACommaLocale) {
  const test::CommaLocale comma;
  DIBX_NEED_COMMA_LOCALE(comma);
  ASSERT_EQ(ini_set_double("k", 0.3), 1);
  EXPECT_EQ(read_file(dir.file("VORTA.INI")), "[VORTA]\nk=0.3\n");
  EXPECT_EQ(ini_get_double("k", 0.0), 0.3);
  EXPECT_EQ(ini_get_double("missing", 1.25), 1.25);
}

TEST_F(SettingsTest, ASettingsFileThatIsNoRegularFileGivesDefaultsAndIsNotReplaced) {
  const std::string fifo = dir.file("VORTA.INI");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // reading it would wait for a writer forever
  EXPECT_EQ(ini_get_int("n", 5), 5);
  EXPECT_EQ(ini_set_double("k", 1.0), 0);
  // Writing by putting a new file in place of the old one would have turned the pipe into a
  // regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_NE(read_file(dir.log_path()).find("settings file " + fifo + ": not a regular file"),
            std::string::npos);

  // The file exceeds the cap by the 12 bytes of its first two lines. Although k stands at the very
  // start, the default comes back: an oversized file is refused whole, not read up to the cap.
  write_file(dir.file("big.ini"), "[VORTA]\nk=1\n" + std::string(kSettingsFileCap, ';'));
  set_ini_file(dir.file("big.ini").c_str(), "VORTA");
  EXPECT_EQ(ini_get_int("k", 5), 5);
}

TEST_F(SettingsTest, PlotSettingsRestoreTheCurrentFile) {
  write_file(dir.file("VIZOR.INI"), "[VIZOR]\nColors=9\n");
  set_ini_file(dir.file("mine.ini").c_str(), "MINE");
  // The key "colors" finds "Colors", so case does not matter here. The lookup goes to VIZOR.INI
  // although mine.ini is the current file.
  EXPECT_EQ(plot_ini_get_int("colors", 1), 9);
  EXPECT_EQ(plot_ini_get_int("other", 1), 1);
  EXPECT_EQ(settings_path(), dir.file("mine.ini"));
  EXPECT_EQ(settings_section(), "MINE");
}

TEST(Environment, IntegersAndDoublesFromTheEnvironment) {
  setenv("DIBX_TEST_VALUE", " 42x", 1);
  EXPECT_EQ(env_get_int("DIBX_TEST_VALUE", 7), 42);
  EXPECT_DOUBLE_EQ(env_get_double("DIBX_TEST_VALUE", 7), 42.0);
  setenv("DIBX_TEST_VALUE", "", 1);
  EXPECT_EQ(env_get_int("DIBX_TEST_VALUE", 7), 0);  // set but empty
  unsetenv("DIBX_TEST_VALUE");
  EXPECT_EQ(env_get_int("DIBX_TEST_VALUE", 7), 7);
  EXPECT_EQ(env_get_double("DIBX_TEST_VALUE", 0.5), 0.5);
  EXPECT_EQ(env_get_int(nullptr, 3), 3);
}

TEST(Numbers, ParseLeadingDoubleReadsTheLongestDecimalPrefix) {
  struct Case {
    const char* text;
    double value;
  };
  // An exponent without digits is dropped, so "1e+" reads as 1. "0x10" stops at the "x" and gives
  // 0, and the words "inf" and "nan" are not numbers, yet "1e400" overflows to infinity.
  const Case cases[] = {{"  1.5e2x", 150}, {"-.5", -0.5}, {"5.", 5},           {"1e", 1},
                        {"1e+", 1},        {"abc", 0},    {"inf", 0},          {"nan", 0},
                        {"0x10", 0},       {"+7,5", 7},   {"1e400", HUGE_VAL}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_leading_double(c.text), c.value);
  }
}

TEST_F(SettingsTest, ClockModes) {
  const double wall = clock_seconds();  // VORTA_CLOCKCPUWALL unset: wall clock
  EXPECT_NEAR(wall, static_cast<double>(std::time(nullptr)), 2.0);
  EXPECT_EQ(wall, std::floor(wall));

  setenv("VORTA_CLOCKCPUWALL", "0", 1);
  EXPECT_NEAR(clock_seconds(), wall, 2.0);  // the mode was read once already
  reset_clock_mode();
  const double cpu = clock_seconds();
  EXPECT_LT(cpu, 1000.0);  // processor time of this short process, not epoch seconds
  // Processor time comes in whole milliseconds, whereas the wall clock above gives whole seconds.
  EXPECT_EQ(cpu * 1000.0, std::round(cpu * 1000.0));
  // volatile keeps the compiler from removing the loop, which must use enough processor time for
  // the clock to move on.
  volatile double sink = 0;
  for (int i = 0; i < 20000000; ++i) sink = sink + i;
  EXPECT_GT(clock_seconds(), cpu);
}

}  // namespace
}  // namespace dibx
