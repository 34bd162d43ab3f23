// The command line every command shares: one parser, one rule for the design file, the same
// exit statuses, and a README synopsis that is the generated usage.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"
#include "tools/options.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;
using test::TempDir;

// The lines of the fenced block under "## The command-line host" in the README.
std::vector<std::string> readme_synopsis() {
  std::ifstream in(DIBX_SOURCE_DIR "/README.md");
  std::vector<std::string> lines;
  std::string line;
  bool section = false, block = false;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) section = line == "## The command-line host";
    if (!section) continue;
    if (line.starts_with("```")) {
      if (block) break;
      block = true;
    } else if (block) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(CliSyntax, ReadmeSynopsisIsTheGeneratedUsage) {
  std::vector<std::string> generated;
  for (const Command& c : commands()) {
    for (const std::string& line : synopsis_lines(c.name, *c.syntax)) generated.push_back(line);
  }
  generated.push_back("dataindexbx <command> --help");
  generated.push_back("dataindexbx --version");
  const std::vector<std::string> readme = readme_synopsis();
  ASSERT_FALSE(readme.empty()) << "no synopsis block in README.md";
  for (std::size_t i = 0; i < std::max(readme.size(), generated.size()); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(i < readme.size() ? readme[i] : "(missing)",
              i < generated.size() ? generated[i] : "(extra)");
  }
}

TEST(CliSyntax, EveryFormNamesOnlyOptionsOfItsCommand) {
  for (const Command& c : commands()) {
    SCOPED_TRACE(c.name);
    for (const char* form : c.syntax->forms) {
      // A word of the form that looks like an option is one of the command's rows.
      std::string_view rest = form;
      while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" ([|])");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = rest.find_first_of(" ([|])");
        const std::string_view word = rest.substr(0, end);
        if (word.size() > 2 && word.starts_with("-") && word != "--") {
          bool known = false;
          for (const OptionRow& row : c.syntax->options) {
            known = known || word == row.name || (row.alias && word == row.alias);
          }
          EXPECT_TRUE(known) << word;
        }
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
      }
    }
  }
}

TEST(CliSyntax, VersionIsTheProjectVersion) {
  const Result r = run_cli({"--version"});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, std::string("dataindexbx ") + DIBX_PROJECT_VERSION + "\n");
}

// One design every command can work on: an extended segment (so that `frame` has a frame)
// with what a run of it needs.
constexpr const char* kDesign =
    "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\nbackground_index = 1\n"
    "free_space_wavelength = 1\n"
    "segment 1\n\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 0\n\tend.y = 1\n\tend.z = 10\n"
    "\textended = 1\nend segment\n";

// A design whose circuit reference names a file that does not exist: the reader reports an
// error and goes on.
constexpr const char* kBrokenDesign =
    "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\nbackground_index = 1\n"
    "free_space_wavelength = 1\n"
    "segment 1\n\tbegin.z = 0\n\tend.z = 10\n\textended = 1\nend segment\n"
    "circuit_reference 2\n\tindfile = no_such_part.ind\nend circuit_reference\n";

// How each command is called on a design: `design_option` names the option that takes the
// design (null: a positional word); "@OUT" in `rest` becomes an output name of its own.
struct Call {
  const char* command;
  const char* design_option;
  Args rest;
};

const Call kCalls[] = {
    {"index", nullptr, {"--family", "band", "--prefix", "@OUT"}},
    {"check", nullptr, {}},
    {"write", nullptr, {"@OUT"}},
    {"eval", "--design", {"--", "width + 1"}},
    {"mix", nullptr, {"--", "=2"}},
    {"estimate", nullptr, {"--params"}},
    {"boundaries", nullptr, {}},
    {"launch", nullptr, {"--x", "-1", "1", "3"}},
    {"overlap", nullptr, {"--companion", "mode.m00"}},
    {"probe", nullptr, {"--component", "1", "--", "5"}},
    {"frame", nullptr, {"--component", "1", "--to-prime", "--", "1", "2", "3"}},
    {"sections", nullptr, {}},
    {"electrodes", nullptr, {}},
    {"outline", nullptr, {"--component", "1"}},
    {"render", nullptr, {"-o", "@OUT"}},
    {"gds", nullptr, {"-o", "@OUT"}},
    {"layout", nullptr, {}},
    {"browse", "--design", {"no_such_run", "-o", "@OUT"}},
};

// The command line of `call` on `design`, an assignment just before the design file where
// the command takes assignments.
Args command_line(const Call& call, const std::string& design, const TempDir& dir) {
  const Command& c = command(call.command);
  Args args{call.command};
  if (c.syntax->assignments) args.push_back("dibx_unused=1");
  if (call.design_option) args.push_back(call.design_option);
  args.push_back(design);
  for (const std::string& word : call.rest) {
    args.push_back(word == "@OUT" ? dir.file(std::string("out_") + call.command) : word);
  }
  return args;
}

TEST(CliSyntax, EveryCommandTreatsTheDesignFileAlike) {
  TempDir dir;
  const std::string design = dir.file("design.ind");
  const std::string broken = dir.file("broken.ind");
  test::write_file(design, kDesign);
  test::write_file(broken, kBrokenDesign);
  for (const Call& call : kCalls) {
    SCOPED_TRACE(call.command);
    // The design file stands after an assignment.
    Result r = run_cli(command_line(call, design, dir));
    EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;

    const std::string missing = dir.file("missing.ind");
    r = run_cli(command_line(call, missing, dir));
    EXPECT_EQ(r.status, kExitFailure) << r.err;
    EXPECT_NE(r.err.find(std::string("dataindexbx ") + call.command + ": "), std::string::npos);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;

    r = run_cli(command_line(call, broken, dir));
    EXPECT_EQ(r.status, kExitFailure) << r.err;
    EXPECT_NE(r.printed.find("can't open input file no_such_part.ind"), std::string::npos)
        << r.printed;

    // An empty name is no design (nor an empty one): a usage error.
    r = run_cli(command_line(call, "", dir));
    EXPECT_EQ(r.status, kExitUsage) << r.err << r.printed;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
  }
}

TEST(CliSyntax, EveryCommandAnswersHelpAndRefusesUnknownOptions) {
  for (const Command& c : commands()) {
    SCOPED_TRACE(c.name);
    // --help wins wherever it stands, but not as an option's value or after "--".
    for (const Args& args : {Args{c.name, "--help"}, Args{c.name, "-h", "--no-such-option"},
                             Args{c.name, "--no-such-option", "--help"}}) {
      const Result r = run_cli(args);
      EXPECT_EQ(r.status, kExitOk);
      EXPECT_EQ(r.out, c.usage);
      EXPECT_EQ(r.err, "");
    }
    // The message, then the synopsis; control characters escaped.
    const Result r = run_cli({c.name, "--no-such\x1b[2J"});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    const std::string head =
        std::string("dataindexbx ") + c.name + ": unknown option '--no-such\\x1b[2J'\nusage: ";
    EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  }
  // An option's value that reads as --help is a value.
  const Result r = run_cli({"describe", "--code", "2005", "--prefix", "--help"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_NE(r.out.find("fname=--help_neff_TE.dat"), std::string::npos) << r.out;
}

TEST(CliSyntax, TheDesignFileIsTheFirstPlainWordWhereverItStands) {
  TempDir dir;
  const std::string design = dir.file("d.ind");
  test::write_file(design, kDesign);
  // Before, between and after assignments and options: the same design, the same answer.
  const Args lines[] = {
      {"probe", design, "width=2", "--component", "1", "--", "5"},
      {"probe", "width=2", design, "--component", "1", "--", "5"},
      {"probe", "width=2", "--component", "1", design, "--", "5"},
      {"probe", "--component", "1", "width=2", design, "--", "5"},
  };
  std::string first;
  for (const Args& args : lines) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Result r = run_cli(args);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    if (first.empty()) first = r.out;
    EXPECT_EQ(r.out, first);
  }
  // A second plain word is wrong usage; a negative number is an option's value, not an option.
  Result r = run_cli({"estimate", design, "other.ind"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("unexpected argument 'other.ind'"), std::string::npos) << r.err;
  r = run_cli({"outline", design, "--window", "-2", "-1", "-5", "-4"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
}

TEST(CliSyntax, ValuesAreCheckedByTheirRows) {
  TempDir dir;
  const std::string design = dir.file("d.ind");
  test::write_file(design, kDesign);
  const struct {
    Args args;
    const char* message;
  } refused[] = {
      {{"probe", design, "--component", "1.5", "--", "1"}, "--component needs N"},
      {{"probe", design, "--component", "99999999999", "--", "1"}, "--component needs N"},
      {{"launch", "--x", "0", "1e999", "3"}, "--x needs XMIN XMAX N (numbers, N a whole number"},
      {{"launch", "--x", "0", "1", "3", "--z", "nan"}, "--z needs Z (a number)"},
      {{"outline", design, "--window", "0", "1", "5", "5"}, "ZMIN < ZMAX"},
      {{"render", design, "-o", dir.file("o.svg"), "--window", "0", "1", "5", "5"}, "ZMIN < ZMAX"},
      {{"render", design, "-o"}, "--output needs FILE"},
      {{"electrodes", design, "--index", "0", "1", "2", "0", "1", "0", "--z", "1"},
       "NY a whole number from 1 to 10000000"},
      {{"launch", "--field-file", "f", "--at", "1"}, "--at needs X Y ..."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace dibx::cli
