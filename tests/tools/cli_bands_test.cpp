// The band run's commitment, with a stand-in engine: files that read back through their
// descriptors replace the results and the index; anything else replaces nothing.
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

const std::string kRods = std::string(DIBX_FIXTURES) + "/bands/rods.ind";

TEST(CliBands, OnlyFilesThatReadBackReplaceTheEarlierRun) {
  TempDir dir;
  const std::string engines = dir.file("engines");
  fs::create_directory(engines);
  fs::copy_file(std::string(DIBX_FIXTURES) + "/bands/fake_engine.sh", engines + "/bands.py");
  const EnvVar python("DATAINDEXBX_PYTHON", "/bin/sh");
  const EnvVar folder("DATAINDEXBX_ENGINES", engines);
  const std::string tmp = dir.file("tmp");
  fs::create_directory(tmp);
  // Work folders go here, apart from the results, so the check at the end sees only what the runs
  // left behind.
  const EnvVar temporary("TMPDIR", tmp);
  const std::string prefix = dir.file("run");
  const char* files[] = {".dataindex", "_gaps2.dat", "_bandsep_TM.dat", "_eigs_TM.dat"};

  const struct {
    const char* name;
    const char* bad;     // FAKE_ENGINE_BAD
    const char* python;  // replaces /bin/sh when set
    const char* assignment;
    const char* message;  // empty: the run succeeds
  } cases[] = {
      {"files that do not read", "1", nullptr, "pbg_num_bands=4",
       "does not read as its descriptor says"},
      {"a solver that fails", "", "/bin/false", "pbg_num_bands=4",
       "the band solver ended with status 1"},
      {"no interpreter", "", "/nonexistent/python3", "pbg_num_bands=4", "could not start"},
      {"a measurement not computed", "", nullptr, "pbg_measure_width=1",
       "pbg_measure_width asks for the width files"},
      {"a good run", "", nullptr, "pbg_num_bands=4", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All four files are put back before each case, so what one case did to them cannot affect the
    // next.
    for (const char* f : files) write_file(prefix + f, "earlier");
    const EnvVar bad("FAKE_ENGINE_BAD", c.bad);
    const EnvVar interpreter("DATAINDEXBX_PYTHON", c.python ? c.python : "/bin/sh");
    const Result r = run_cli({"bands", kRods, "--prefix", prefix, c.assignment});
    if (*c.message) {
      EXPECT_EQ(r.status, kExitFailure);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // The index counts as well: a failed run must leave it together with the data files it
      // describes.
      for (const char* f : files) EXPECT_EQ(read_file(prefix + f), "earlier") << f;
      continue;
    }
    EXPECT_EQ(r.status, kExitOk) << r.err;
    // The percentage is the gap width over its middle: (0.44 - 0.32) / 0.38 = 0.316. The three
    // result files are the entries of files without the index.
    EXPECT_EQ(r.out, "gap TM 1-2: 0.32 to 0.44 a/λ (31.6 %)\nwrote 3 result files and " + prefix +
                         ".dataindex\n");
    // Four bands have three separations. The first is the gap, 0.44 - 0.32 = 0.12; the other two
    // are 0.
    EXPECT_EQ(read_file(prefix + "_bandsep_TM.dat"), "# separation\n1 0.12\n2 0\n3 0\n");
    EXPECT_NE(read_file(prefix + ".dataindex").find("2003\tnum_cols=4 num_rows=4 poln=1"),
              std::string::npos);
  }
  // Nothing of the runs' work folders is left.
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
}  // namespace dibx::cli
