#include <ostream>
#include <string>
#include <vector>

#include "dataindex/describe_entry.h"
#include "host/index_file.h"
#include "tools/cli.h"

namespace dibx::cli {

namespace {

constexpr int kDefaultOutsize = 4096;
// The largest buffer handed to a producer: a descriptor is one line, and the buffer is
// allocated before the producer runs.
constexpr int kMaxOutsize = 1 << 20;

}  // namespace

int cmd_describe(const Args& args, Io io) {
  const Command& self = command("describe");
  std::string prefix;
  std::string info;
  std::string index_prefix;
  bool have_code = false, have_prefix = false, have_info = false, null_info = false;
  int code = 0;
  int outsize = kDefaultOutsize;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--null-info") {
      null_info = true;
      continue;
    }
    if (a == "--code" || a == "--prefix" || a == "--info" || a == "--outsize") {
      if (i + 1 == args.size()) return usage_error(self, a + " needs a value", io);
      const std::string& value = args[++i];
      if (a == "--code") {
        if (!parse_int(value, code)) return usage_error(self, "bad code '" + value + "'", io);
        have_code = true;
      } else if (a == "--outsize") {
        if (!parse_int(value, outsize) || outsize < 0 || outsize > kMaxOutsize)
          return usage_error(self, "bad size '" + value + "'", io);
      } else if (a == "--prefix") {
        prefix = value;
        have_prefix = true;
      } else {
        info = value;
        have_info = true;
      }
    } else if (!a.empty() && a[0] == '-') {
      return usage_error(self, "unknown option '" + a + "'", io);
    } else if (index_prefix.empty()) {
      index_prefix = a;
    } else {
      return usage_error(self, "unexpected argument '" + a + "'", io);
    }
  }

  if (!index_prefix.empty()) {
    if (have_code || have_prefix || have_info || null_info)
      return usage_error(self, "an index prefix takes no entry options", io);
    dataindex::IndexFile index;
    std::string error;
    if (!dataindex::read_index_file(dataindex::index_path(index_prefix), index, error)) {
      io.err << "dataindexbx describe: " << shown(error) << '\n';
      return kExitFailure;
    }
    for (const dataindex::Entry& e : index.entries) {
      io.out << describe_entry(e.code, index.prefix, e.has_info ? e.info.c_str() : nullptr, outsize)
             << '\n';
    }
    return kExitOk;
  }
  if (!have_code || !have_prefix)
    return usage_error(self, "give an index prefix, or --code and --prefix", io);
  if (have_info && null_info)
    return usage_error(self, "--info and --null-info exclude each other", io);
  const std::string text =
      describe_entry(code, prefix, null_info ? nullptr : info.c_str(), outsize);
  if (!text.empty()) io.out << text << '\n';
  return kExitOk;
}

}  // namespace dibx::cli
