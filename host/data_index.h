// The host suite's data index: which result files a run produced.
//
// An index is bound to a run's output prefix and collects entries (a code and an info text)
// in the order they are added. When the object is destroyed the entries are written to
// "<prefix>.dataindex" (see index_file.h), atomically: a failed write leaves any earlier
// index untouched. An index that was never given a prefix writes nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/index_file.h"

#define DATAINDEX_API __attribute__((visibility("default")))

class DATAINDEX_API DataIndex {
 public:
  DataIndex();
  ~DataIndex();
  DataIndex(const DataIndex&) = delete;
  DataIndex& operator=(const DataIndex&) = delete;

  // Binds the index to the run's output prefix (used verbatim; null counts as empty).
  void set_prefix(const char* prefix);
  // Records one entry; the text is copied. A null info records an entry without info.
  void add_entry(int code, const char* info);
  // Records one entry whose info is formatted printf-style.
  void add_entry_printf(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

 private:
  dataindex::IndexFile file_;
  bool has_prefix_ = false;
};

namespace dataindex {

// What happened to an index object; hosts and tests can watch every operation.
struct Event {
  enum Kind { kConstruct, kSetPrefix, kAddEntry, kDestroy } kind;
  const DataIndex* index;
  int code;          // kAddEntry
  bool has_info;     // kAddEntry
  std::string text;  // the prefix (kSetPrefix) or the info (kAddEntry)
};
using Observer = std::function<void(const Event&)>;

// Installs (or, with an empty function, removes) the process-wide observer.
DATAINDEX_API void set_observer(Observer observer);

// What became of the last index that an object wrote when it was destroyed, so that a
// caller of the suite's programs (which learn nothing from the exports) can tell whether this
// run's index landed.
struct WriteReport {
  unsigned long serial = 0;  // writes attempted in this process so far; 0: none yet
  bool ok = false;           // the file now holds this index
  std::string path;          // "<prefix>.dataindex"
  std::size_t entries = 0;   // entries of this index
  std::string error;         // why it failed, naming the file
};
DATAINDEX_API WriteReport last_write();

}  // namespace dataindex
