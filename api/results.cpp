/*
 * Turns the entries of an index file into structured descriptors and loads the result file that
 * one descriptor names. The two calls share no state: read_result() parses the descriptor text
 * again and ignores the fields describe() filled in, so changing fname or cols on an entry does
 * not change what is read. Both do their work in a lambda under detail::run_call and signal
 * failure from there with detail::CallFailed.
 */
#include "api/results.h"

#include "api/call.h"
#include "dataindex/describe_entry.h"
#include "host/index_file.h"
#include "results/descriptor.h"
#include "results/result_file.h"

namespace dataindexbx {
namespace {

// The role of a column as the descriptor writes it.
const char* role_name(dibx::ColumnRole role) {
  // Without a default label, compilers can warn when a new role is not handled; the return after
  // the switch covers kYRun.
  switch (role) {
    case dibx::ColumnRole::kX:
      return "X";
    case dibx::ColumnRole::kY:
      return "Y";
    case dibx::ColumnRole::kYRun:
      break;
  }
  return "Y+";
}

// `entry` with its descriptor parsed into its fields; false with `error` set when it does not
// parse.
bool parse_into(IndexEntry& entry, std::string& error) {
  dibx::Descriptor d;
  // Returns before the first assignment, so a descriptor that does not parse leaves the parsed
  // fields at their defaults, ft 0 among them.
  if (!dibx::parse_descriptor(entry.descriptor, d, error)) return false;
  entry.ft = d.code;
  entry.message = std::move(d.message);
  entry.ext = std::move(d.ext);
  entry.fname = std::move(d.fname);
  entry.comp = std::move(d.comp);
  entry.idcode = std::move(d.idcode);
  entry.prefix = std::move(d.prefix);
  for (const dibx::ColumnRole role : d.cols) entry.cols.emplace_back(role_name(role));
  entry.xnames = std::move(d.xnames);
  entry.wnames = std::move(d.wnames);
  entry.names_from_format = d.names_from_format;
  entry.skip_header = d.skip_header;
  entry.header_data = std::move(d.header_data);
  entry.others = std::move(d.info);
  return true;
}

}  // namespace

std::vector<IndexEntry> describe(const std::string& prefix, Messages* messages) {
  // Always present, so the lambda can add its own lines without testing whether the caller wants
  // messages.
  Messages own;
  std::vector<IndexEntry> entries = detail::run_call(&own, nullptr, false, [&] {
    dataindex::IndexFile index;
    std::string error;
    if (!dataindex::read_index_file(dataindex::index_path(prefix), index, error)) {
      throw detail::CallFailed{error};
    }
    std::vector<IndexEntry> out;
    out.reserve(index.entries.size());
    for (const dataindex::Entry& e : index.entries) {
      IndexEntry entry;
      entry.code = e.code;
      entry.info = e.info;
      // Null stands for an entry without info, which keeps it apart from one whose info is empty.
      entry.descriptor =
          dibx::describe_entry(e.code, index.prefix, e.has_info ? e.info.c_str() : nullptr);
      if (!parse_into(entry, error)) {
        own.push_back("entry " + std::to_string(e.code) + ": descriptor not understood: " + error);
      }
      // Kept even when parsing failed, so the output matches the index one to one: three entries
      // with a bad second one still give three, plus one message.
      out.push_back(std::move(entry));
    }
    return out;
  });
  if (messages) messages->insert(messages->end(), own.begin(), own.end());
  return entries;
}

ResultTable read_result(const IndexEntry& entry, Messages* messages) {
  return detail::run_call(messages, nullptr, false, [&] {
    dibx::Descriptor d;
    std::string error;
    if (!dibx::parse_descriptor(entry.descriptor, d, error)) {
      throw detail::CallFailed{"descriptor not understood: " + error};
    }
    dibx::ResultTable table;
    if (!dibx::read_result(d, d.fname, table, error)) throw detail::CallFailed{error};
    ResultTable out{std::move(table.x_name), std::move(table.x), {}};
    out.curves.reserve(table.curves.size());
    for (dibx::ResultCurve& c : table.curves) {
      out.curves.push_back({std::move(c.name), std::move(c.values)});
    }
    return out;
  });
}

}  // namespace dataindexbx
