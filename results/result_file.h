// Result files read as their descriptors say: the header skipped, the abscissa and the curves
// taken from the columns the roles name, the declared column and row counts checked.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "results/descriptor.h"

namespace dibx {

// The largest result file read (larger files are refused before anything is kept).
inline constexpr std::size_t kResultFileCap = std::size_t{1} << 30;
// The longest line of a result file.
inline constexpr std::size_t kResultLineCap = std::size_t{1} << 20;

struct ResultCurve {
  std::string name;  // from wnames, markup kept ("n_{eff}"); numbered when one name covers a run
  std::vector<double> values;
};

struct ResultTable {
  std::string x_name;     // xnames' first name, or "row" when the file has no abscissa
  std::vector<double> x;  // the abscissa column, or the row numbers 1, 2, ... without one
  std::vector<ResultCurve> curves;
  std::size_t header_lines = 0;  // lines skipped before the first row of numbers
};

// Reads `path` as `descriptor` describes it. Blank lines are ignored anywhere; with
// header=[skip] the lines before the first one that starts with a number are the header.
// Every row must hold the same number of columns, as many as the roles allow, and as many
// ordinates as num_cols and as many rows as num_rows say when the info gives them; a run of
// ordinates with m > 1 names may instead hold m columns for each of the num_cols bands, band
// by band, named "<name> <band>". A file without an abscissa column that has a header and no
// rows, and whose info declares no num_rows, is an empty table (its curves named by wnames).
// On failure returns false with `error` naming the file (and the line): a missing or
// unreadable file, a FIFO or device, a file over `cap` bytes, a line over kResultLineCap, a
// word that is not a number, a row of another width, counts that differ from the declared
// ones, or no rows at all. Memory stays within a small multiple of the file's size.
bool read_result(const Descriptor& descriptor, const std::string& path, ResultTable& out,
                 std::string& error, std::size_t cap = kResultFileCap);

}  // namespace dibx
