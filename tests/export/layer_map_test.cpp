/*
 * Feeds literal layer map texts to the parser and checks both outcomes: the entries found by layer
 * number after a good text, and the refusal with its numbered message after a bad one. Each case
 * starts from a fresh map.
 */
#include "export/layer_map.h"

#include <gtest/gtest.h>

#include <string>

namespace dibx {
namespace {

TEST(LayerMap, ReadsNamesColoursAndHoles) {
  LayerMap map;
  std::string error;
  ASSERT_TRUE(
      parse_layer_map("# name colour hole\n"
                      "0 core\n"
                      "\t2   metal heater  #A0b1C2\r\n"
                      "\n"
                      "7 air holes hole\n"
                      "9 #00ff00 hole\n"
                      "0 rib core\n",
                      map, error))
      << error;
  struct Case {
    int layer;
    const char* name;
    const char* colour;
    bool hole;
  };
  const Case cases[] = {{0, "rib core", "", false},  // a later line replaces the earlier one
                        {2, "metal heater", "#a0b1c2", false},
                        {7, "air holes", "", true},
                        {9, "", "#00ff00", true}};
  // Five lines carry an entry but layer 0 appears twice, so four remain: a repeated number
  // replaces its entry instead of adding one.
  ASSERT_EQ(map.entries.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    const LayerEntry* e = map.find(c.layer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->colour, c.colour);
    EXPECT_EQ(e->hole, c.hole);
  }
  EXPECT_EQ(map.find(1), nullptr);
}

TEST(LayerMap, RefusesMalformedLinesWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"core 0\n", "line 1: a line starts with a mask layer number from 0 to 32767, not 'core'"},
      {"0 a\n1.5 b\n", "line 2: a line starts with a mask layer number"},
      {"0 a\n\n40000 b\n", "line 3: a line starts with a mask layer number"},
      {"-1 b\n", "line 1: a line starts with a mask layer number"},
      {"3 #12345\n", "line 1: a colour is #rrggbb, not '#12345'"},
  };
  // Blank lines count towards the number reported: in "0 a\n\n40000 b\n" the refused line is 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LayerMap map;
    std::string error;
    EXPECT_FALSE(parse_layer_map(c.text, map, error));
    // rfind from position 0 matches only at the start, so a case may give just the beginning of
    // the message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace dibx
