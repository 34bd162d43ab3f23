/*
 * Prints descriptors, the text that says how a result file is to be read, either for a whole index
 * or for one entry given by options. Both ways end in describe_entry, which gets a code, a prefix,
 * an information text or null, and a buffer size. The index form takes the first three from the
 * file, the other from the command line, and the two may not be mixed.
 */
#include <ostream>
#include <string>
#include <vector>

#include "dataindex/describe_entry.h"
#include "host/index_file.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

constexpr int kDefaultOutsize = 4096;
// The largest buffer handed to a producer: a descriptor is one line, and the buffer is
// allocated before the producer runs.
constexpr int kMaxOutsize = 1 << 20;

// Collects all options first, then branches on whether an index prefix was given. --outsize is the
// one option that both forms share.
int run(const Command& self, const ParsedArgs& args, Io io) {
  const std::string& index_prefix = args.file;
  const bool have_code = args.has("--code"), have_prefix = args.has("--prefix");
  const bool have_info = args.has("--info"), null_info = args.has("--null-info");
  const int code = args.integer("--code");
  const int outsize = args.integer("--outsize", kDefaultOutsize);
  const std::string prefix = args.text("--prefix"), info = args.text("--info");

  if (!index_prefix.empty()) {
    if (have_code || have_prefix || have_info || null_info)
      return usage_error(self, "an index prefix takes no entry options", io);
    dataindex::IndexFile index;
    std::string error;
    if (!dataindex::read_index_file(dataindex::index_path(index_prefix), index, error)) {
      return failure(self, error, io);
    }
    // Says so explicitly, since no output at all could be mistaken for a failure; the status is
    // still success.
    if (index.entries.empty()) io.out << "(" << index_prefix << ".dataindex has no entries)\n";
    for (const dataindex::Entry& e : index.entries) {
      // Null stands for an entry without information text, which is kept distinct from an empty
      // one. The line end is written even for an empty descriptor, so output lines stay in step
      // with the entries.
      io.out << describe_entry(e.code, index.prefix, e.has_info ? e.info.c_str() : nullptr, outsize)
             << '\n';
    }
    return kExitOk;
  }
  // Presence is tested, not the value, so a code of 0 or an empty prefix given explicitly gets
  // past this check.
  if (!have_code || !have_prefix)
    return usage_error(self, "give an index prefix, or --code and --prefix", io);
  if (have_info && null_info)
    return usage_error(self, "--info and --null-info exclude each other", io);
  // With neither --info nor --null-info the producer gets an empty text, not null.
  const std::string text =
      describe_entry(code, prefix, null_info ? nullptr : info.c_str(), outsize);
  // An empty descriptor prints nothing, not even a blank line, and is no failure by itself; an
  // error the library reports meanwhile still fails the command in the host's run.
  if (!text.empty()) io.out << text << '\n';
  return kExitOk;
}

}  // namespace

Command describe_command() {
  // --outsize is held between 0 and kMaxOutsize when the arguments are parsed, so run needs no
  // check of its own. The single positional word is an index prefix that arrives as args.file, and
  // reads_design is off because no design is opened.
  static const Syntax syntax{
      .options = {{"--code", nullptr, "N", "the descriptor code of the entry", ValueType::kInt},
                  {"--prefix", nullptr, "P", "the run's output prefix"},
                  {"--info", nullptr, "TEXT", "the entry's information text"},
                  {"--null-info", nullptr, "", "the entry has no information text"},
                  {"--outsize", nullptr, "N", "the buffer size handed to the producer",
                   ValueType::kInt, nullptr, 0, kMaxOutsize}},
      .forms = {"[--outsize] P", "--code --prefix [--info | --null-info] [--outsize]"},
      .max_positional = 1,
      .assignments = false,
      .reads_design = false,
  };
  static constexpr const char* description =
      "The first form reads P.dataindex and prints the descriptor of every entry, one per\n"
      "line, in index order (an index without entries says so). The second calls the\n"
      "descriptor producer for one entry and prints exactly what it wrote. Codes 1901 to\n"
      "1932 go to the spontaneous-emission producer, 2801 to the Q-factor producer, every\n"
      "other code to the band-structure producer. N is the buffer size handed to the\n"
      "producer (0 to 1048576, default 4096).\n";
  return make_command("describe", "print the descriptors of an index or of one entry", syntax,
                      description, run);
}

}  // namespace dibx::cli
