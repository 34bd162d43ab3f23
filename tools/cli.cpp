#include "tools/cli.h"

#include <charconv>
#include <iomanip>
#include <ostream>
#include <string_view>

namespace dibx::cli {

int cmd_index(const Args& args, Io io);
int cmd_describe(const Args& args, Io io);
int cmd_check(const Args& args, Io io);
int cmd_write(const Args& args, Io io);
int cmd_eval(const Args& args, Io io);

// Said in the help of every command that reads design files.
#define DIBX_TEMPORARY_DESIGN_NOTE                                                         \
  "\n"                                                                                     \
  "A design file named keltra.tmp or beam.$$$ (in any directory) is a temporary file of\n" \
  "the suite's programs: it is DELETED after it has been read.\n"

const std::vector<Command>& commands() {
  static const std::vector<Command> list = {
      {"index", "build the data index of a run",
       "usage: dataindexbx index DESIGN.ind --prefix P [--family F] [NAME=VALUE ...]\n"
       "       dataindexbx index --family F --prefix P [NAME=VALUE ...]\n"
       "\n"
       "Calls the index builder of result family F (band, qscout, serate or green) with a\n"
       "design and the output prefix P, and so writes P.dataindex.\n"
       "\n"
       "The first form reads, resolves and evaluates the design file with the assignments\n"
       "applied after it, as the suite's programs do. Without --family the design's symbols\n"
       "name the family: serate when a serate_ symbol is defined, else band when a pbg_\n"
       "symbol is defined; otherwise --family is required.\n"
       "\n"
       "The second form builds an in-memory design whose symbols are the assignments (a value\n"
       "that reads as a number is stored as a number, any other value as a "
       "text).\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_index},
      {"describe", "print the descriptors of an index or of one entry",
       "usage: dataindexbx describe [--outsize N] P\n"
       "       dataindexbx describe --code N --prefix P [--info TEXT | --null-info] [--outsize N]\n"
       "\n"
       "The first form reads P.dataindex and prints the descriptor of every entry, one per\n"
       "line, in index order. The second calls the descriptor producer for one entry and\n"
       "prints exactly what it wrote. Codes 1901 to 1932 go to the spontaneous-emission\n"
       "producer, 2801 to the Q-factor producer, every other code to the band-structure\n"
       "producer. N is the buffer size handed to the producer (0 to 1048576, default 4096).\n",
       cmd_describe},
      {"check", "read and evaluate a design file and summarise it",
       "usage: dataindexbx check DESIGN.ind [NAME=VALUE ...]\n"
       "\n"
       "Reads the design file (with the assignments applied after it), resolves and evaluates\n"
       "it, and prints one line: symbols, components by type, pathways, monitors, launch\n"
       "fields, time monitors and materials. A parse error is printed with its file and line\n"
       "and the exit status is 1.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_check},
      {"write", "read a design file and write it back",
       "usage: dataindexbx write IN.ind OUT.ind [NAME=VALUE ...]\n"
       "\n"
       "Reads and resolves IN.ind (with the assignments applied) and writes the design to\n"
       "OUT.ind in the design file format.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_write},
      {"eval", "evaluate expressions against a design's symbols",
       "usage: dataindexbx eval [--design DESIGN.ind] [NAME=VALUE ...] -- EXPR [EXPR ...]\n"
       "\n"
       "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
       "design whose symbols are the assignments (a number is stored as a number, any other\n"
       "value as a text), evaluates each expression against it and prints\n"
       "one line per expression: the value with %.17g, or 'error K' with the evaluator's error\n"
       "kind (1 syntax, 2 missing parenthesis or comma, 3 division by zero, 4 symbols nested\n"
       "too deep). Messages of built-in functions (user data files, random numbers) are\n"
       "printed as the library prints them. Exits 1 when any expression "
       "failed.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_eval},
  };
  return list;
}
#undef DIBX_TEMPORARY_DESIGN_NOTE

namespace {
void print_overview(std::ostream& os) {
  os << "usage: dataindexbx <command> [arguments]\n\ncommands:\n";
  for (const Command& c : commands()) {
    os << "  " << std::left << std::setw(12) << c.name << c.summary << '\n';
  }
  os << "\n'dataindexbx <command> --help' describes a command.\n";
}
}  // namespace

const Command& command(const char* name) {
  for (const Command& c : commands()) {
    if (std::string_view(c.name) == name) return c;
  }
  return commands().front();
}

int run(const Args& args, Io io) {
  if (args.empty()) {
    print_overview(io.err);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_overview(io.out);
    return kExitOk;
  }
  for (const Command& c : commands()) {
    if (args[0] == c.name) {
      const Args rest(args.begin() + 1, args.end());
      if (wants_help(c, rest, io)) return kExitOk;
      return c.run(rest, io);
    }
  }
  io.err << "dataindexbx: unknown command '" << args[0] << "'\n";
  print_overview(io.err);
  return kExitUsage;
}

int usage_error(const Command& command, const std::string& message, Io io) {
  io.err << "dataindexbx " << command.name << ": " << message << '\n' << command.usage;
  return kExitUsage;
}

bool wants_help(const Command& command, const Args& args, Io io) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      io.out << command.usage;
      return true;
    }
  }
  return false;
}

bool parse_int(const std::string& text, int& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, out);
  return !text.empty() && ec == std::errc() && ptr == last;
}

}  // namespace dibx::cli
