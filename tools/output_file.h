// The output file of the commands that export a design (render, gds): its checks and its
// one-step replacement.
#pragma once

#include <string>

#include "tools/cli.h"
#include "tools/options.h"

namespace dibx::cli {

// The output row: -o FILE (--output FILE).
inline constexpr OptionRow kOutputOption{"--output", "-o", "FILE",
                                         "the file to write (replaced in one step when complete)",
                                         ValueType::kName};

// Empty when the arguments name an output file that is not the input design; else the usage
// message.
std::string output_problem(const ParsedArgs& args);

// Replaces `path` with `data` (replace_output) and says "wrote PATH (WHAT)"; kExitFailure with
// the reason when it could not.
int write_output(const Command& self, const std::string& path, const std::string& data,
                 const std::string& what, Io io);

}  // namespace dibx::cli
