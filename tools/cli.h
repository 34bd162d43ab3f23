// The dataindexbx command-line host: drives the library as the suite's programs do.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace dibx::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Io {
  std::ostream& out;
  std::ostream& err;
};

using Args = std::vector<std::string>;

struct ParsedArgs;
struct Syntax;

// One command of the host. Its arguments are parsed (parse_args) before `run` sees them.
struct Command {
  const char* name;
  const char* summary;
  const Syntax* syntax;     // its options, synopsis forms and positional words
  const char* description;  // what the help says after the synopsis and the options
  int (*run)(const Command& self, const ParsedArgs& args, Io io);
  std::string usage;  // the whole help, generated (help_text)
};

// The commands of this host, in the order `--help` lists them.
const std::vector<Command>& commands();

// The version of this host and its library.
const char* version() noexcept;

// The command of that name (which must exist).
const Command& command(const char* name);

// Runs one command line (without the program name); returns the exit status. A command
// during which the library reported an error (see library_errors) fails: its status becomes
// kExitFailure (a usage error keeps kExitUsage) and one closing line on io.err says how many
// errors the library reported.
int run(const Args& args, Io io);

// The errors the library has reported (raise_error) since the running command began.
int library_errors() noexcept;

// Empty when the running command may replace its output file `path`; otherwise the reason it
// may not: the library reported an error, so what the command has is incomplete and the old
// file is kept.
std::string output_refusal(const std::string& path);

// Replaces the output file `path` with `text` in one step (replace_file_atomically), unless
// output_refusal forbids it. False with `error` set when the file was not replaced.
[[nodiscard]] bool replace_output(const std::string& path, std::string_view text,
                                  std::string& error);

// Prints "dataindexbx NAME: <message>" on io.err, control characters escaped (shown): every
// message of a command goes through here.
void print_message(const Command& command, const std::string& message, Io io);
// Prints the message and the command's synopsis ("usage: ..."); returns kExitUsage.
int usage_error(const Command& command, const std::string& message, Io io);
// Prints the message; returns kExitFailure.
int failure(const Command& command, const std::string& message, Io io);

// Points the library's log where the settings ask, before a run of the host: the file that
// $VORTA_LOGFILE names, else the one that key LogFile of the default section of the settings
// file names; with neither, nothing is logged (every message is printed anyway), so that no
// log.txt is left in the directory the host runs in.
void place_log();

// Ends a run of the host: flushes both the C++ and the C standard output (the library prints
// through the latter) and answers `status`, or kExitFailure with a message on io.err when
// the standard output could not be written (a full disk, a closed pipe), so that no command
// reports success for output that was lost.
int finish_output(int status, Io io);

// `text` (a file name, an argument, a message of the host library) as it is echoed in the
// host's messages: control characters shown escaped (see escape_controls).
std::string shown(std::string_view text);

// Parses a whole decimal int; false on anything else.
bool parse_int(const std::string& text, int& out);

}  // namespace dibx::cli
