#include "symbols/setting_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "fdtd/sim_params.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

// An assignment to a setting the design does not define is not reported as changing nothing,
// so every name the library reads from a design's symbols must be listed: the simulation
// parameter table, and each name written out in a read of the sources.
TEST(SettingNames, ListEveryNameTheLibraryReads) {
  const auto names = setting_names();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  int count = 0;
  const SimParamField* fields = sim_param_fields(count);
  for (int i = 0; i < count; ++i) EXPECT_TRUE(is_setting_name(fields[i].name)) << fields[i].name;

  const std::regex read(
      R"re((sym_get_[a-z_]+|sym_exists|symtab_get_[a-z_]+|symtab_lookup|symtab_has|)re"
      R"re(symtab_text_or_default|defined|read)\(([a-z_]+(\([a-z_]+\))?, )?"([A-Za-z_]\w*)")re");
  // The tables of settings read by name: simulation parameters, material mixing.
  const std::regex row(R"re(\n\s*\{"([a-z_0-9]+)", )re");
  for (const char* table : {"fdtd/sim_params.cpp", "materials/nd_settings.cpp"}) {
    const std::string text = test::read_file(std::string(DIBX_SOURCE_DIR) + "/" + table);
    for (std::sregex_iterator m(text.begin(), text.end(), row), end; m != end; ++m) {
      EXPECT_TRUE(is_setting_name((*m)[1].str())) << (*m)[1].str() << " is read in " << table;
    }
  }
  int reads = 0;
  for (const char* folder :
       {"runtime", "symbols", "materials", "circuit", "design", "geometry", "fdtd", "dataindex",
        "export", "results", "host", "session", "api", "tools"}) {
    const std::filesystem::path dir = std::filesystem::path(DIBX_SOURCE_DIR) / folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string text = test::read_file(entry.path().string());
      for (std::sregex_iterator m(text.begin(), text.end(), read), end; m != end; ++m) {
        ++reads;
        EXPECT_TRUE(is_setting_name((*m)[4].str()))
            << (*m)[4].str() << " is read in " << entry.path().string();
      }
    }
  }
  EXPECT_GT(reads, 100);  // the pattern still finds the reads
  EXPECT_FALSE(is_setting_name("w_mmi"));
  EXPECT_FALSE(is_setting_name("gap"));
  EXPECT_TRUE(is_setting_name("electrode_xmin"));  // a family read under built names
}

}  // namespace
}  // namespace dibx
