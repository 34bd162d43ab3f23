/*
 * Collects index entries in memory and writes them to disk only when the DataIndex is destroyed,
 * provided set_prefix was called. Each step also notifies one observer shared by all instances,
 * and the outcome of the write goes into a shared report that last_write returns.
 */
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
WriteReport& last_report() {
  static WriteReport report;
  return report;
}
}  // namespace

void set_observer(Observer o) { observer() = std::move(o); }

WriteReport last_write() { return last_report(); }

}  // namespace dataindex

DataIndex::DataIndex() { dataindex::notify(dataindex::Event::kConstruct, this); }

DataIndex::~DataIndex() {
  dataindex::WriteReport& report = dataindex::last_report();
  // An exception leaving a destructor would end the program, so the observer call and the write
  // both stay inside the try.
  try {
    dataindex::notify(dataindex::Event::kDestroy, this);
    if (!has_prefix_) return;
    ++report.serial;
    // Set to failed first, so an exception on the way to the write leaves a truthful report.
    report.ok = false;
    report.entries = file_.entries.size();
    report.path = dataindex::index_path(file_.prefix);
    report.error.clear();
    report.ok =
        dataindex::write_file_atomically(report.path, dataindex::format_index(file_), report.error);
    if (!report.ok) std::fprintf(stderr, "%s\n", report.error.c_str());
  } catch (...) {
    report.ok = false;
    std::fprintf(stderr, "dataindex: cannot write the index of %s\n", file_.prefix.c_str());
    try {
      report.error = "dataindex: cannot write the index of " + file_.prefix;
    } catch (...) {
      report.error.clear();
    }
  }
}

void DataIndex::set_prefix(const char* prefix) {
  // A null prefix becomes empty but still counts as set, so the destructor writes.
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
  // Measures only; this pass uses up args, so the second needs the copy. For "%d" with 1234, n is
  // 4 and the second call gets size 5 for the terminator. A negative n gives empty text.
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  add_entry(code, text.c_str());
}
