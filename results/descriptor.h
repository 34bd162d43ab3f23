// Descriptors of result files, as the descriptor producers write them, parsed into what a
// reader of the file needs: which columns are the axis and which the curves, their names,
// whether a header precedes the numbers, and the key=value words of the entry's info.
//
//   ft=2005 ext=.dat fname=run1_neff_TE.dat cols=[X,Y+] xnames=['k'] wnames=['n_{eff}']
//   header=[skip] num_cols=8 num_rows=1 poln=0
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dibx {

// The role of one entry of cols=[...]: the abscissa, one ordinate, or a run of one or more
// ordinates (only as the last role).
enum class ColumnRole { kX, kY, kYRun };

struct Descriptor {
  int code = 0;         // ft; -1 marks an error descriptor
  std::string message;  // the free text of an error descriptor
  std::string ext;
  std::string fname;
  std::vector<ColumnRole> cols;
  std::vector<std::string> xnames;
  std::vector<std::string> wnames;
  bool names_from_format = false;  // wnames=[OUTPUT_FORMAT_NAMES]: names come with the data
  std::string comp;
  std::string idcode;
  bool skip_header = false;  // header=[skip...]: non-numeric lines precede the numbers
  std::string header_data;   // the data=... part of header=[skip,data=...], without "data="
  std::string prefix;        // prefix=... (position files)
  // The words of the tail (the entry's info), in order: key=value pairs, value empty for a
  // word without "=".
  std::vector<std::pair<std::string, std::string>> info;

  bool is_error() const noexcept { return code == -1; }
  bool has_x() const noexcept { return !cols.empty() && cols.front() == ColumnRole::kX; }
  // The value of info word `key`, or nullopt.
  std::optional<std::string_view> info_value(std::string_view key) const noexcept;
  // The info's num_cols / num_rows as a count, or -1 when absent or not a whole number >= 0.
  long long declared_count(std::string_view key) const noexcept;
};

// Parses one descriptor line. On failure returns false and sets `error` to what is wrong
// ("cols: unknown role \"Z\"", ...); `out` is then unspecified. Field order is the
// producers' order, but every field after ft= is optional, as the producers omit some.
bool parse_descriptor(std::string_view text, Descriptor& out, std::string& error);

}  // namespace dibx
