/*
 * Checks the design writer mostly by reading its output back. Designs come from fixture files,
 * example files, short texts or calls that build them in memory; they are written to a file or a
 * string, and the result is compared with a golden file, with expected fragments, or with a second
 * write. The recurring rule is that written text is a fixed point: reading it and writing it again
 * changes nothing, even where the first write normalised the input. The last test covers writes
 * that fail and what they leave on disk.
 */
#include "design/writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "circuit/component.h"
#include "circuit/text_blocks.h"
#include "design/reader.h"
#include "tests/design/design_compare.h"
#include "tests/design/design_reading.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::read_design;

std::string fixture(const char* name) { return std::string(DIBX_FIXTURES) + "/design/" + name; }

// A `part` that spans several lines also checks that these lines follow each other directly and in
// that order.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Compared byte for byte, so an intended change to the format, even in spacing or key order, needs
// a new golden file.
TEST(DesignWriter, WritesTheGoldenFile) {
  test::TempDir dir;
  CircuitPtr c(circuit_read_file(fixture("every_block.ind").c_str()));
  ASSERT_NE(c, nullptr);
  const std::string out = dir.file("out.ind");
  ASSERT_EQ(circuit_write_file(c.get(), out.c_str()), 1);
  EXPECT_EQ(test::read_file(out), test::read_file(fixture("every_block.golden")));
}

// Write, read back, write again: the same bytes, and the same design field by field; for the
// fixtures and every shipped example design.
TEST(DesignWriter, RoundTripsGiveTheSameFileAndTheSameDesign) {
  test::TempDir dir;
  std::vector<std::string> files = {fixture("every_block.ind"), fixture("every_block.golden")};
  for (const auto& entry : std::filesystem::directory_iterator(DIBX_SOURCE_DIR "/examples")) {
    if (entry.path().extension() == ".ind") files.push_back(entry.path().string());
  }
  // More than the two fixtures: without this, an examples folder with no .ind file would go
  // unnoticed.
  ASSERT_GT(files.size(), 2u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    CircuitPtr first(circuit_read_file(name.c_str()));
    ASSERT_NE(first, nullptr);
    const std::string once = dir.file("once.ind");
    const std::string twice = dir.file("twice.ind");
    // The first write goes through circuit_write and the second through circuit_write_file, so the
    // comparison below also holds both to the same output.
    ASSERT_EQ(circuit_write(first.get(), once.c_str(), 1), 1);
    CircuitPtr again(circuit_read_file(once.c_str()));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(circuit_write_file(again.get(), twice.c_str()), 1);
    EXPECT_EQ(test::read_file(once), test::read_file(twice));
    // Equal bytes are not enough: a field the writer drops is missing from both files. Comparing
    // the design read from the original with the one read back shows such a loss.
    test::expect_same_design(*first, *again);
  }
}

// Which lines the writer leaves out, and what reading them back gives.
TEST(DesignWriter, LeavesOutWhatTheReaderGivesByDefault) {
  struct Case {
    const char* name;
    const char* design;
    const char* present;  // null: nothing required
    const char* absent;   // null: nothing forbidden
  };
  // The inputs use short forms on purpose, such as a bare "end" or h and i for a layer's height
  // and index; the expected text has the full forms, height_1 and index_1. Some keys depend on
  // other blocks: tensor_1 is expected where the design also has an index_tensor.
  const Case cases[] = {
      {"segment begin x 0 is written", "segment 1\nend\n", "\tbegin.x = 0\n\tbegin.z = 0\n",
       "begin.y"},
      {"segment end x and z are always written", "segment 1\nend\n", "\tend.x = 0\n\tend.z = 0\n",
       nullptr},
      {"polygon begin 0 is left out", "polygon 1\nend\n", "\tcount = 0\n\tpoints =\n\tend points\n",
       "begin.x"},
      {"plain zero alphas are left out", "layer_table 0\nh = 1\ni = 2\nend\n",
       "\theight_1 = 1\n\t index_1 = 2\nend layer_table\n", "alpha_1"},
      {"tensor lines need index tensors", "index_tensor 0\nend\nlayer_table 0\nh = 1\nend\n",
       "\ttensor_1 = 0\n", nullptr},
      {"default permeability is left out", "material 1\n\tepsinf = 2\nend\n",
       "\tepsinf = 2\nend material\n", "muinf"},
      {"nonlinear permeability is written in full",
       "material 1\n\tmuinf = 1\n\tnum_nl3 = 1\n\td = 1\n\ta = 2\n\tb = 3\n\tc = 4\nend\n",
       "\tmuinf = 1\n\tnum_nl3 = 1\n\tdelta_1 = 1\n\ta_1 = 2\n\tb_1 = 3\n\tc_1 = 4\n", nullptr},
      {"chi3_scoef alone keeps the permeability out",
       "material 1\n\tmuinf = 1\n\tchi3_scoef = 2\nend\n", nullptr, "muinf"},
      {"a launch field carries its five first keys", "launch_field 1\nend\n",
       "\tlaunch_pathway = 0\n\tlaunch_type = LAUNCH_FILE\n\tlaunch_tilt = 0\n\tlaunch_mode = "
       "0\n\tlaunch_mode_radial = 1\nend launch_field\n",
       nullptr},
      {"time monitor type is recomputed",
       "time_monitor 1\n\ttype = TIMEMON_FIELD\n\tfrequencyanalysis = TIMEMON_FA_DFT\nend\n",
       "\ttype = TIMEMON_EXTENDED\n\tfrequencyanalysis = TIMEMON_FA_DFT\n", nullptr},
      {"mark kind 0 has a name", "mark 1\n\ttype = 0\nend\n", "\ttype = MARK_NONE\n", nullptr},
      {"codes without a name are written as numbers", "segment 1\n\tarc_type = 9\nend\n",
       "\tarc_type = 9\n", "arc_radius"},
      {"free arcs carry all three arc keys", "segment 1\n\tarc_type = ARC_FREE\nend\n",
       "\tarc_type = ARC_FREE\n\tarc_radius = 0\n\tarc_iangle = 0\n\tarc_fangle = 0\n", nullptr},
      {"simulated bend is written as a flag", "segment 1\n\tsimulated_bend = 5\nend\n",
       "\tsimulated_bend = 1\n", nullptr},
      {"user profile domain defaults", "user_profile 1\n\ttype = 2\n\txmin = -1\n\tzmax = 2\nend\n",
       "\ttype = UF_EXPRESSION\n\texpression = \n\tzmin = 0\n\tzmax = 2\nend user_profile\n",
       "xmin"},
  };
  test::TempDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CircuitPtr c = read_design(k.design);
    ASSERT_NE(c, nullptr);
    // Either check may be absent, but the read-back below runs for each case.
    const std::string text = circuit_write_text(*c);
    if (k.present) {
      EXPECT_TRUE(contains(text, k.present)) << text;
    }
    if (k.absent) {
      EXPECT_FALSE(contains(text, k.absent)) << text;
    }
    CircuitPtr again = read_design(text);
    ASSERT_NE(again, nullptr) << text;
    // Compared with the first output and not with the input, since the writer may change values:
    // simulated_bend = 5 comes out as 1, and stays 1 from then on.
    EXPECT_EQ(circuit_write_text(*again), text);
  }
}

TEST(DesignWriter, DesignsBuiltInMemoryReadBack) {
  CircuitPtr c(circuit_create());
  // The text has no final line feed. The writer has to add one, or "end text" would land on the
  // text's last line; the added line feed is then part of the text read back.
  ASSERT_TRUE(circuit_add_text_block(*c, "open", "no final line feed", 0));
  const int n = circuit_add_component(*c, kPolygon);
  Component& polygon = *circuit_component(c.get(), n);
  component_type_defaults(polygon, n);
  // The count written has to match the points written, so 4 without an array comes out as "count =
  // 0".
  polygon.polygon.count = 4;  // no points array: nothing to write
  const std::string text = circuit_write_text(*c);
  EXPECT_TRUE(contains(text, "\ttext =\nno final line feed\n\tend text\n"));
  EXPECT_TRUE(contains(text, "\tcount = 0\n"));
  CircuitPtr again = read_design(text);
  ASSERT_NE(again, nullptr);
  // at(0) throws if the block is missing, so a lost block fails the test instead of reading out of
  // bounds.
  EXPECT_EQ(again->text_blocks->blocks.at(0).text, "no final line feed\n");
}

TEST(DesignWriter, ReportsFailures) {
  test::TempDir dir;
  CircuitPtr c = read_design("segment 1\nend\n");
  ASSERT_NE(c, nullptr);
  testing::internal::CaptureStdout();
  // The parent directory doesn't exist, so opening the output fails before anything is written.
  EXPECT_EQ(circuit_write_file(c.get(), dir.file("no/such/dir.ind").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError: Can't open output file\n");

  // An error halfway leaves the file as it was, not cut where the error came.
  circuit_component(c.get(), 1)->type = 9;
  const std::string out = dir.file("partial.ind");
  // Existing content that the failed write below must leave untouched.
  test::write_file(out, "segment 1\nend\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(circuit_write_file(c.get(), out.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: Internal: Unknown component type=9\n");
  EXPECT_EQ(test::read_file(out), "segment 1\nend\n");
  // The two entries are partial.ind and the log. A temporary file left behind by the failed write
  // would make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // + log
  // Put back so that nothing after this point, the circuit's release included, meets the made-up
  // type.
  circuit_component(c.get(), 1)->type = kSegment;
}

}  // namespace
}  // namespace dibx
