/*
 * Dispatches a command line to one entry of the command table and turns what happened into an exit
 * status. run picks the command and run_counted notes the library's error count, parses the
 * arguments, calls the command and compares the count again, so an error the library merely
 * printed still fails the command. That starting count is shared state: library_errors,
 * output_refusal and replace_output measure against it, which makes them meaningful only while a
 * command runs. place_log belongs before run and finish_output after it.
 */
#include "tools/cli.h"

#include <charconv>
#include <cstdio>
#include <iomanip>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "runtime/environment.h"
#include "runtime/error.h"
#include "runtime/file_io.h"
#include "runtime/ini_file.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tools/commands.h"
#include "tools/options.h"

namespace dibx::cli {

const std::vector<Command>& commands() {
  // Built on first use and never changed afterwards, so references handed out by command() stay
  // valid for the rest of the program.
  static const std::vector<Command> list = {
      index_command(),    describe_command(),   check_command(),    write_command(),
      eval_command(),     mix_command(),        estimate_command(), boundaries_command(),
      launch_command(),   overlap_command(),    probe_command(),    frame_command(),
      sections_command(), electrodes_command(), outline_command(),  render_command(),
      gds_command(),      layout_command(),     browse_command(),   bands_command(),
      fdtd_command(),
  };
  return list;
}

const char* version() noexcept { return DIBX_VERSION; }

namespace {

// The library's error count when the running command began.
int& errors_at_start() noexcept {
  // A baseline rather than a reset of the library's own counter: with 3 errors at the start and 5
  // now, library_errors answers 2.
  static int count = 0;
  return count;
}

// Runs `c` and fails it when the library reported an error meanwhile (see run).
int out_of_memory(const Command& c, Io io) {
  // Pushes out what the library has already printed through C stdio, so that it precedes the
  // host's message.
  std::fflush(stdout);
  return failure(c, "out of memory.", io);
}

int run_counted(const Command& c, const Args& args, Io io) {
  // Must come before parsing and running, or errors left from an earlier command in the same
  // process would be charged to this one.
  errors_at_start() = error_count();
  int status = kExitFailure;
  // The library turns its own allocation failures into messages; the host's own arrays and
  // strings end here.
  try {
    ParsedArgs parsed;
    // When parsing ends the command, its status is returned as it stands, without the error tally
    // below.
    if (!parse_args(c, args, parsed, io, status)) return status;
    status = c.run(c, parsed, io);
  } catch (const std::bad_alloc&) {
    status = out_of_memory(c, io);
  } catch (const std::length_error&) {
    // A container asked to grow beyond its maximum size throws this instead of bad_alloc; both are
    // reported as lack of memory.
    status = out_of_memory(c, io);
  }
  const int errors = library_errors();
  if (errors == 0) return status;
  // The library prints through C stdio: its messages come before the closing line.
  io.out.flush();
  std::fflush(stdout);
  print_message(c,
                "failed: the library reported " + std::to_string(errors) +
                    (errors == 1 ? " error" : " errors"),
                io);
  return status == kExitOk ? kExitFailure : status;
}

void print_overview(std::ostream& os) {
  os << "usage: dataindexbx <command> [arguments]\n"
        "       dataindexbx --version\n\ncommands:\n";
  for (const Command& c : commands()) {
    // setw holds for the next item only, so just the name is padded to 12 columns.
    os << "  " << std::left << std::setw(12) << c.name << c.summary << '\n';
  }
  os << "\n'dataindexbx <command> --help' describes a command. Every command exits 0 on\n"
        "success, 1 on failure (also when its output could not be written or the library\n"
        "reported an error while it ran: it then replaces no output file) and 2 on wrong\n"
        "usage. Time monitors and simulation regions without sizes of their own take them\n"
        "from the design's domain: the default grid's domain of a run of the design (when its\n"
        "symbols allow one), else its extent widened by boundary_gap (default four guide\n"
        "widths) across.\n";
}
}  // namespace

const Command& command(const char* name) {
  for (const Command& c : commands()) {
    if (std::string_view(c.name) == name) return c;
  }
  // Keeps the return a valid reference; a name outside the table yields the first command instead
  // of an error.
  return commands().front();
}

void place_log() {
  set_log_file("/dev/null");  // not even a complaint about the settings file lands beside designs
  std::string name;
  if (const char* env = env_text("VORTA_LOGFILE")) {
    name = env;
  } else {
    char buffer[4096] = "";
    ini_get_string(settings_path().c_str(), settings_section().c_str(), "LogFile", buffer,
                   sizeof buffer);
    name = buffer;
  }
  // With an empty name the /dev/null set at the top stays in force.
  if (!name.empty()) set_log_file(name.c_str());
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
  if (args[0] == "--version") {
    io.out << "dataindexbx " << version() << '\n';
    return kExitOk;
  }
  for (const Command& c : commands()) {
    if (args[0] == c.name) {
      // The command sees only the words after its own name.
      return run_counted(c, Args(args.begin() + 1, args.end()), io);
    }
  }
  io.err << "dataindexbx: unknown command '" << shown(args[0]) << "'\n";
  print_overview(io.err);
  return kExitUsage;
}

int library_errors() noexcept { return error_count() - errors_at_start(); }

std::string output_refusal(const std::string& path) {
  const int errors = library_errors();
  if (errors == 0) return {};
  return path + " not replaced: the library reported " +
         (errors == 1 ? std::string("an error") : std::to_string(errors) + " errors");
}

bool replace_output(const std::string& path, std::string_view text, std::string& error) {
  // Asked just before writing, so errors raised while the text was being produced count as well.
  // The assignment also clears an old message when nothing is refused.
  error = output_refusal(path);
  if (!error.empty()) return false;
  return static_cast<bool>(replace_file_atomically(path, text, &error));
}

void print_message(const Command& command, const std::string& message, Io io) {
  io.err << "dataindexbx " << command.name << ": " << shown(message) << '\n';
}

int usage_error(const Command& command, const std::string& message, Io io) {
  print_message(command, message, io);
  const char* lead = "usage: ";
  for (const std::string& line : synopsis_lines(command.name, *command.syntax)) {
    io.err << lead << line << '\n';
    // Seven blanks, the width of "usage: ", line up the further synopsis forms under the first.
    lead = "       ";
  }
  io.err << "('dataindexbx " << command.name << " --help' describes the options)\n";
  return kExitUsage;
}

int failure(const Command& command, const std::string& message, Io io) {
  print_message(command, message, io);
  return kExitFailure;
}

int finish_output(int status, Io io) {
  io.out.flush();
  // ferror also catches a write that failed earlier, whose lost data a final fflush would no
  // longer notice.
  const bool c_ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (io.out.good() && c_ok) return status;
  io.err << "dataindexbx: cannot write the standard output\n";
  // A command that already failed keeps its own status.
  return status == kExitOk ? kExitFailure : status;
}

std::string shown(std::string_view text) { return escape_controls(text); }

bool parse_int(const std::string& text, int& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts no leading blank or plus sign and stops at the first foreign character:
  // "12x" leaves ptr at the x and is refused, although out then holds 12. A number too large for
  // int sets ec and leaves out unchanged.
  const auto [ptr, ec] = std::from_chars(first, last, out);
  return !text.empty() && ec == std::errc() && ptr == last;
}

}  // namespace dibx::cli
