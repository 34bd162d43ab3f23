// The FDTD run's translation and commitment, with a stand-in engine: the power sets reach the
// files the index numbers them by, files that read back through their descriptors replace the
// results and the index, and anything else replaces nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::read_file;
using test::Result;
using test::run_cli;
using test::TempDir;
using test::write_file;

TEST(CliFdtd, PowerSetsGoToTheirFilesAndOnlyFilesThatReadBackReplaceTheEarlierRun) {
  TempDir dir;
  const std::string engines = dir.file("engines");
  fs::create_directory(engines);
  fs::copy_file(std::string(DIBX_FIXTURES) + "/fdtd/fake_engine.sh", engines + "/fdtd.py");
  const EnvVar folder("DATAINDEXBX_ENGINES", engines);
  const std::string tmp = dir.file("tmp");
  fs::create_directory(tmp);
  const EnvVar temporary("TMPDIR", tmp);
  const std::string design = std::string(DIBX_SOURCE_DIR) + "/examples/serate.ind";
  const std::string prefix = dir.file("run");
  const char* files[] = {".dataindex", "_serate_current.dat", "_serate_power_0.dat",
                         "_serate_power_1.dat", "_serate_power_2.dat"};

  const struct {
    const char* name;
    const char* bad;     // FAKE_ENGINE_BAD
    const char* python;  // the interpreter
    const char* assignment;
    const char* message;  // empty: the run succeeds
  } cases[] = {
      {"files that do not read", "1", "/bin/sh", "serate_mmode=3",
       "does not read as its descriptor says"},
      {"a solver that fails", "", "/bin/false", "serate_mmode=3",
       "the FDTD solver ended with status 1"},
      {"an unstable time step", "", "/bin/sh", "fdtd_time_step=0.05",
       "fdtd_time_step = 0.05 µm is a Courant factor of 1"},
      {"a good run", "", "/bin/sh", "serate_mmode=3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : files) write_file(prefix + f, "earlier");
    const EnvVar bad("FAKE_ENGINE_BAD", c.bad);
    const EnvVar interpreter("DATAINDEXBX_PYTHON", c.python);
    const Result r = run_cli({"fdtd", design, "--prefix", prefix, c.assignment});
    if (*c.message) {
      EXPECT_EQ(r.status, kExitFailure);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      for (const char* f : files) EXPECT_EQ(read_file(prefix + f), "earlier") << f;
      continue;
    }
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(read_file(prefix + "_serate_current.dat"), "0.5 1\n0.6 1\n");
    // The sets in index order: sepow_left, sepow_right, then the untagged one.
    EXPECT_EQ(read_file(prefix + "_serate_power_0.dat"), "0.5 10\n0.6 10\n");
    EXPECT_EQ(read_file(prefix + "_serate_power_1.dat"), "0.5 11\n0.6 11\n");
    EXPECT_EQ(read_file(prefix + "_serate_power_2.dat"), "0.5 0\n0.6 0\n");
    EXPECT_NE(read_file(prefix + ".dataindex").find("1902\tset=unknown index=2"),
              std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
}  // namespace dibx::cli
