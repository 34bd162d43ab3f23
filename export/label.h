// Labels of curves and axes as the suite writes them, with its markup: Greek letters after
// "&", subscripts after "_", superscripts after "^".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dibx {

// A column name with the suite's markup turned into text and shifts: "&x" is the Greek
// letter of x (as a symbol font maps it: &n is ν, &D is Δ, &w is ω), "_c" or "_{...}" a
// subscript, "^c" or "^{...}" a superscript. "Q_{decay}" is Q, then "decay" lowered.
struct LabelPart {
  std::string text;  // UTF-8
  int shift = 0;     // -1 subscript, 0 baseline, +1 superscript
};
std::vector<LabelPart> label_parts(std::string_view name);
// The label as plain UTF-8 text, subscripts after "_" and superscripts after "^" dropped of
// their braces ("n_eff", "&D&n" -> "Δν").
std::string label_text(std::string_view name);

}  // namespace dibx
