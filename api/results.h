// Data indexes, the descriptors of their entries and the result files they describe.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "api/errors.h"

namespace dataindexbx {

struct IndexEntry {
  int code;
  std::string info;
  std::string descriptor;  // the one-line descriptor its producer writes
  // The descriptor parsed. An error descriptor has ft -1 and its text in `message`.
  int ft = 0;
  std::string message, ext, fname, comp, idcode, prefix;
  std::vector<std::string> cols;  // roles: "X", "Y", "Y+"
  std::vector<std::string> xnames, wnames;
  bool names_from_format = false;  // wnames=[OUTPUT_FORMAT_NAMES]
  bool skip_header = false;        // header=[skip...]
  std::string header_data;         // its data=... part
  // Every other key=value word the descriptor carries (num_cols, poln ...), in order.
  std::vector<std::pair<std::string, std::string>> others;
};

// Every entry of `prefix.dataindex` in index order with its descriptor, as
// `dataindexbx describe PREFIX` prints them. Throws Error when the index cannot be read.
DATAINDEXBX_API std::vector<IndexEntry> describe(const std::string& prefix,
                                                 Messages* messages = nullptr);

// A result file read as its entry's descriptor says.
struct ResultCurve {
  std::string name;  // from wnames, markup kept ("n_{eff}"); "eigs 1", "eigs 2"... when one
                     // name covers several columns; "column K" beyond the names
  std::vector<double> values;  // one per row
};
struct ResultTable {
  std::string x_name;     // the abscissa's name, or "row" when the file has none
  std::vector<double> x;  // the abscissa, or the row numbers 1, 2, ... without one
  std::vector<ResultCurve> curves;
};

// Reads the file `entry.descriptor` names (its fname, as the run wrote it): the header skipped
// as it says, the columns taken by their roles, the declared column and row counts checked.
// Throws Error with the descriptor's message for an error descriptor, and naming the file (and
// the line) for a missing, unreadable or oversized file, a word that is not a number, a row of
// another width, counts that differ from the declared ones or a file without rows.
DATAINDEXBX_API ResultTable read_result(const IndexEntry& entry, Messages* messages = nullptr);

}  // namespace dataindexbx
