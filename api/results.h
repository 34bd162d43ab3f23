// Data indexes and the descriptors of their entries.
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

}  // namespace dataindexbx
