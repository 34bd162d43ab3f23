// The on-disk form of a data index, "<prefix>.dataindex".
//
// One record per line:
//   dataindex 1
//   prefix<TAB><prefix>
//   <code><TAB><info>        one line per entry, in the order added
// A missing info is written as \N. In the prefix and the info a backslash, a tab and a newline
// are written \\, \t and \n; no other escapes exist.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#define DATAINDEX_FILE_API __attribute__((visibility("default")))

namespace dataindex {

struct Entry {
  int code = 0;
  bool has_info = false;  // false for an entry recorded with a null info
  std::string info;
};

struct IndexFile {
  std::string prefix;
  std::vector<Entry> entries;
};

// The file that holds the index of `prefix`.
DATAINDEX_FILE_API std::string index_path(std::string_view prefix);

// Serialises an index in the format above.
DATAINDEX_FILE_API std::string format_index(const IndexFile& index);

// Parses `text`; on failure returns false with `error` set to "<name>:<line>: <reason>".
DATAINDEX_FILE_API bool parse_index(std::string_view text, std::string_view name, IndexFile& out,
                                    std::string& error);

// Reads and parses a file; a missing or unreadable file, one that is not a regular file and
// one larger than kIndexFileCap (runtime/file_io.h) are errors naming it.
DATAINDEX_FILE_API bool read_index_file(const std::string& path, IndexFile& out,
                                        std::string& error);

// Writes `text` to `path` through a temporary file in the same directory and a rename (see
// replace_file_atomically in runtime/file_io.h); on failure `error` says why.
DATAINDEX_FILE_API bool write_file_atomically(const std::string& path, std::string_view text,
                                              std::string& error);

}  // namespace dataindex
