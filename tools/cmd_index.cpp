#include <ostream>
#include <string>

#include "dataindex/dataindexbx.h"
#include "design/lifetime.h"
#include "host/index_file.h"
#include "tools/cli.h"
#include "tools/design_args.h"

namespace dibx::cli {

namespace {
struct Family {
  const char* name;
  void (*build)(Circuit*, const char*) noexcept;
};
constexpr Family kFamilies[] = {
    {"band", CreateDataIndexUser},
    {"qscout", CreateDataIndexUser_QScout},
    {"serate", CreateDataIndexUser_KTSponEmisRate},
    {"green", CreateDataIndexUser_KTGreen},
};
}  // namespace

int cmd_index(const Args& args, Io io) {
  const Command& self = command("index");
  const Family* family = nullptr;
  std::string prefix;
  bool have_prefix = false;
  CircuitPtr design(circuit_create());
  if (!design) return kExitFailure;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--family" || a == "--prefix") {
      if (i + 1 == args.size()) return usage_error(self, a + " needs a value", io);
      const std::string& value = args[++i];
      if (a == "--prefix") {
        prefix = value;
        have_prefix = true;
        continue;
      }
      family = nullptr;
      for (const Family& f : kFamilies) {
        if (value == f.name) family = &f;
      }
      if (!family) return usage_error(self, "unknown family '" + value + "'", io);
    } else if (is_assignment(a)) {
      std::string error;
      if (!assign_symbol(*design, a, error)) return usage_error(self, error, io);
    } else {
      return usage_error(self, "unexpected argument '" + a + "'", io);
    }
  }
  if (!family) return usage_error(self, "--family is required", io);
  if (!have_prefix || prefix.empty()) return usage_error(self, "--prefix is required", io);
  family->build(design.get(), prefix.c_str());
  // The index is written when the builder ends it; read it back to confirm it landed.
  const std::string path = dataindex::index_path(prefix);
  dataindex::IndexFile written;
  std::string error;
  if (!dataindex::read_index_file(path, written, error)) {
    io.err << "dataindexbx index: " << error << '\n';
    return kExitFailure;
  }
  io.out << "wrote " << path << " (" << written.entries.size() << " entries)\n";
  return kExitOk;
}

}  // namespace dibx::cli
