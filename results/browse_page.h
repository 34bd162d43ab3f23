// The results browser page: one self-contained HTML page (styles, plots and script inline, no
// external resource) showing every entry of some data indexes, each file plotted as its
// descriptor says.
//
// Per entry: <section class="entry" data-code data-fname data-status="ok|missing|error"> with
// the descriptor (<p class="descriptor">), and for a file read a plot (export/curve_plot.h),
// a <div class="readout"> the script fills with the point under the pointer ("NAME: x = X,
// y = Y"), and the first rows (<table class="rows">); otherwise a <p class="note"> saying
// what was expected. Clicking a legend entry hides or shows its curve.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dibx {

// The page's default budget of result files: what one file may hold (kResultFileCap).
inline constexpr std::size_t kBrowseBudget = std::size_t{1} << 30;

struct BrowseInput {
  std::vector<std::string> prefixes;  // each names PREFIX.dataindex; its files are read as named
  std::string design_svg;             // a layout picture to head the page; empty for none
  std::string design_name;
  // The bytes of result files read for the page in all (each file once, however many entries
  // name it); an entry whose file does not fit in what is left gets a note instead of a plot.
  std::size_t budget = kBrowseBudget;
};

// Rows shown in each entry's table.
inline constexpr std::size_t kBrowseTableRows = 10;

// The page. An index that cannot be read gets a note in its place; result files that are
// missing or malformed get theirs. Throws std::bad_alloc when memory runs out.
std::string browse_page_html(const BrowseInput& input);

}  // namespace dibx
