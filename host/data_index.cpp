#include "host/data_index.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace dataindex {
namespace {
Observer& observer() {
  static Observer o;
  return o;
}
void notify(Event::Kind kind, const DataIndex* index, int code = 0, bool has_info = false,
            std::string text = {}) {
  if (observer()) observer()(Event{kind, index, code, has_info, std::move(text)});
}
}  // namespace

void set_observer(Observer o) { observer() = std::move(o); }

}  // namespace dataindex

DataIndex::DataIndex() { dataindex::notify(dataindex::Event::kConstruct, this); }

DataIndex::~DataIndex() {
  try {
    dataindex::notify(dataindex::Event::kDestroy, this);
    if (!has_prefix_) return;
    std::string error;
    if (!dataindex::write_file_atomically(dataindex::index_path(file_.prefix),
                                          dataindex::format_index(file_), error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
    }
  } catch (...) {
    std::fprintf(stderr, "dataindex: cannot write the index of %s\n", file_.prefix.c_str());
  }
}

void DataIndex::set_prefix(const char* prefix) {
  file_.prefix = prefix ? prefix : "";
  has_prefix_ = true;
  dataindex::notify(dataindex::Event::kSetPrefix, this, 0, false, file_.prefix);
}

void DataIndex::add_entry(int code, const char* info) {
  dataindex::Entry entry;
  entry.code = code;
  entry.has_info = info != nullptr;
  if (info) entry.info = info;
  file_.entries.push_back(entry);
  dataindex::notify(dataindex::Event::kAddEntry, this, code, entry.has_info, entry.info);
}

void DataIndex::add_entry_printf(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  add_entry(code, text.c_str());
}
