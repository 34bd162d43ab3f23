#include "tools/output_file.h"

#include <filesystem>
#include <ostream>
#include <system_error>

namespace dibx::cli {

namespace {

// True when both names reach one file (an output that does not exist yet reaches none).
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

std::string output_problem(const ParsedArgs& args) {
  const std::string output = args.text("--output");
  if (output.empty()) return "-o FILE is required";
  if (!args.file.empty() && same_file(args.file, output))
    return "-o must not name the input design";
  return {};
}

int write_output(const Command& self, const std::string& path, const std::string& data,
                 const std::string& what, Io io) {
  std::string error;
  if (!replace_output(path, data, error)) return failure(self, error, io);
  io.out << "wrote " << shown(path) << " (" << what << ")\n";
  return kExitOk;
}

}  // namespace dibx::cli
