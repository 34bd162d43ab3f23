// Labels with the suite's markup: Greek letters, subscripts and superscripts.
#include "export/label.h"

#include <gtest/gtest.h>

namespace dibx {
namespace {

// Each row gives the flattened text and the parts with their shift: 0 on the line, -1 below, 1
// above. Neighbours of equal shift join, so "&DQ_{FHA}" gives "ΔQ" and "FHA". Without braces a
// script takes one character: in "|v_g|" only "g" drops and the last bar returns to shift 0.
TEST(Label, MarkupBecomesSymbolsAndScripts) {
  const struct {
    const char* name;
    const char* text;
    std::vector<LabelPart> parts;
  } cases[] = {
      {"n_{eff}", "n_eff", {{"n", 0}, {"eff", -1}}},
      {"Q_{decay}", "Q_decay", {{"Q", 0}, {"decay", -1}}},
      {"&n_r", "ν_r", {{"ν", 0}, {"r", -1}}},
      {"&D&n", "Δν", {{"Δν", 0}}},
      {"&DQ_{FHA}", "ΔQ_FHA", {{"ΔQ", 0}, {"FHA", -1}}},
      {"|v_g|", "|v_g|", {{"|v", 0}, {"g", -1}, {"|", 0}}},
      {"x^2", "x^2", {{"x", 0}, {"2", 1}}},
      {"Q/V", "Q/V", {{"Q/V", 0}}},
      {"a_{&w", "a_ω", {{"a", 0}, {"ω", -1}}},  // an unclosed brace runs to the end
      {"&", "&", {{"&", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(label_text(c.name), c.text);
    const std::vector<LabelPart> parts = label_parts(c.name);
    // Fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(parts.size(), c.parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].text, c.parts[i].text);
      EXPECT_EQ(parts[i].shift, c.parts[i].shift);
    }
  }
}

}  // namespace
}  // namespace dibx
