// The documentation against the program: every key the format reference lists is read in its
// block, and every tutorial step checks, draws and exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/design/design_reading.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"

namespace dibx {
namespace {

using test::read_file;
using test::run_cli;
using test::TempDir;

// One row of a key table of the reference: the key (and its other spellings) and a value of
// its kind.
struct ListedKey {
  // The heading's text after "### ", backticks and the N included; designs_for compares it
  // literally, so rewording a heading in the reference needs a change there too.
  std::string section;
  std::vector<std::string> names;
  std::string value;
};

// A value the reader accepts for a key of `kind`; code names take the first listed name.
std::string value_for(const std::string& kind, const std::string& values) {
  // For the cell "`A`, `B`" the first backtick is at 0 and the next at 2, so substr(1, 1) gives A.
  if (kind == "code name") {
    const std::size_t open = values.find('`');
    return values.substr(open + 1, values.find('`', open + 1) - open - 1);
  }
  if (kind == "text") return "abc";
  // Stands for the remaining kinds, which all have to accept a 1.
  return "1";
}

// Every key row of the reference, with the "###" section it is listed under.
std::vector<ListedKey> listed_keys(const std::string& text) {
  std::vector<ListedKey> keys;
  std::istringstream in(text);
  std::string line, section;
  bool second_table = false;
  // Five cells: the keys in backticks, the kind in lower case, two that are ignored, and the
  // values. Header and separator rows fail on the first cell. A row of another shape is skipped
  // without a message, which is why the test below also checks a minimum number of designs.
  const std::regex row(R"(^\| (`[^|]+`) \| ([a-z ]+) \| [^|]* \| [^|]* \| ([^|]*) \|$)");
  while (std::getline(in, line)) {
    if (line.starts_with("### ")) {
      section = line.substr(4);
      second_table = false;
      continue;
    }
    // The material's second table lists the lines of a dispersion term, read after num_dsp.
    if (section == "`material N`" && line.starts_with("| key |") && !keys.empty() &&
        keys.back().section == section) {
      // The first table's header doesn't get here, because no key of this section has been
      // collected yet. The flag then holds until the next "### " heading.
      second_table = true;
    }
    std::smatch m;
    if (second_table || !std::regex_match(line, m, row)) continue;
    ListedKey key{section, {}, value_for(m[2], m[3])};
    // A named copy, because the regex iterators below point into this string and it has to outlive
    // them.
    const std::string names = m[1];
    const std::regex name(R"(`([^`]+)`)");
    for (auto it = std::sregex_iterator(names.begin(), names.end(), name);
         it != std::sregex_iterator(); ++it) {
      // One cell can list several spellings: "`a`, `b`" gives the names a and b, which share the
      // row's value.
      key.names.push_back((*it)[1]);
    }
    keys.push_back(key);
  }
  return keys;
}

// Blocks that share the common component keys. A section on one of them is also looked up here by
// its name.
constexpr const char* kComponents[] = {
    "segment", "polygon", "lens", "mark", "time_monitor", "simulation_region", "circuit_reference"};

// Designs that set `name` to `value` in every block the section stands for.
std::vector<std::string> designs_for(const std::string& section, const std::string& name,
                                     const std::string& value) {
  std::vector<std::string> out;
  const std::string line = "\t" + name + " = " + value + "\n";
  // Wraps one key line in a numbered block and adds it to the result as a design of its own, so a
  // refused key can't hide behind another.
  auto component = [&](const std::string& type, const std::string& key_line) {
    out.push_back(type + " 1\n" + key_line + "end " + type + "\n");
  };
  if (section == "Keys of every component" || section == "Material keys of the end points") {
    for (const char* type : kComponents) component(type, line);
  } else if (section == "End-point keys") {
    // An end-point key is tried bare and under both prefixes, three designs for each name.
    for (const char* prefix : {"", "begin.", "end."}) {
      component("segment", "\t" + std::string(prefix) + name + " = " + value + "\n");
    }
  } else if (section == "`user_taper N` and `user_profile N`") {
    for (const char* type : {"user_taper", "user_profile"})
      out.push_back(std::string(type) + " 1\n" + line + "end\n");
  } else if (section == "`layer_table N` and `layer_taper N`") {
    // Keys of a layer carry the layer's number, so the name gets "_1" and joins a layer whose
    // height is already set.
    for (const char* type : {"layer_table", "layer_taper"}) {
      out.push_back(std::string(type) + " 0\n\theight_1 = 1\n\t" + name + "_1 = " + value +
                    "\nend\n");
    }
  } else if (section == "`electrode_layer_table`") {
    // This block has no number of its own, and the layer used is 0.
    out.push_back("electrode_layer_table\n\theight_0 = 1\n\t" + name + "_0 = " + value + "\nend\n");
  } else if (section == "`material N`") {
    // Has to come before the general branch below, whose pattern this heading matches as well. The
    // same goes for the two headings above that join two blocks with "and".
    out.push_back("material 1\n\tname = m\n" + line + "end\n");
  } else if (section.starts_with("`") && section.ends_with(" N`")) {
    // Drops the leading backtick and the three characters " N`": "`lens N`" has 8 characters, and
    // substr(1, 4) gives lens.
    const std::string type = section.substr(1, section.size() - 4);
    if (std::find(std::begin(kComponents), std::end(kComponents), type) != std::end(kComponents)) {
      component(type, line);
    } else {
      out.push_back(type + " 1\n" + line + "end " + type + "\n");
    }
  }
  // Empty for a heading that no branch knows; the test reports that as a failure, so a new section
  // can't go unchecked.
  return out;
}

TEST(FormatReference, EveryListedKeyIsReadInItsBlock) {
  const std::vector<ListedKey> keys =
      listed_keys(read_file(DIBX_SOURCE_DIR "/docs/design-format.md"));
  // An empty list would let the loops below pass without testing anything.
  ASSERT_FALSE(keys.empty());
  int designs = 0;
  for (const ListedKey& key : keys) {
    for (const std::string& name : key.names) {
      const std::vector<std::string> texts = designs_for(key.section, name, key.value);
      EXPECT_FALSE(texts.empty()) << "no block known for section " << key.section;
      for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        testing::internal::CaptureStdout();
        const CircuitPtr circuit = test::read_design(text);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(circuit, nullptr);
        // A design that loads but prints a message fails too.
        EXPECT_EQ(printed, "");
        ++designs;
      }
    }
  }
  // Guards against a change in the table layout that makes the row pattern miss most keys.
  EXPECT_GT(designs, 200);
  // The same walk refuses a key that is not listed.
  testing::internal::CaptureStdout();
  // Shows that the null and output checks above can fail: an unknown key gives no design and a
  // message.
  EXPECT_EQ(test::read_design("segment 1\n\tno_such_key = 1\nend segment\n"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unknown command"), std::string::npos);
}

TEST(Tutorial, EveryStepChecksDrawsAndExports) {
  const std::vector<std::string> designs = test::design_files(DIBX_SOURCE_DIR "/docs/tutorial");
  ASSERT_GE(designs.size(), 5u);
  TempDir dir;
  for (const std::string& design : designs) {
    SCOPED_TRACE(design);
    const test::Result check = run_cli({"check", design});
    EXPECT_EQ(check.status, 0) << check.err << check.printed;
    EXPECT_EQ(check.printed, "");
    // Both names are reused, so each step overwrites the files of the one before.
    const std::string svg = dir.file("step.svg");
    const std::string gds = dir.file("step.gds");
    EXPECT_EQ(run_cli({"render", design, "-o", svg}).status, 0);
    const test::Result exported = run_cli({"gds", design, "-o", gds});
    EXPECT_EQ(exported.status, 0) << exported.err;
    // The opening parenthesis matters: without it, "10 boundaries" would count as zero.
    EXPECT_EQ(exported.out.find("(0 boundaries"), std::string::npos) << exported.out;
    // file_size throws if the file doesn't exist, so a missing drawing fails the test as well.
    EXPECT_GT(std::filesystem::file_size(svg), 0u);
  }
}

TEST(Tutorial, NamesOnlyFilesThatExist) {
  const std::string text = read_file(DIBX_SOURCE_DIR "/docs/tutorial.md");
  // Captures the target of a Markdown link, from "tutorial/" up to the closing parenthesis; links
  // to other places are ignored.
  const std::regex link(R"(\]\((tutorial/[^)]+)\))");
  int links = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator();
       ++it) {
    // Targets are relative to docs/, where tutorial.md lies.
    const std::string path = std::string(DIBX_SOURCE_DIR "/docs/") + (*it)[1].str();
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    ++links;
  }
  // Keeps the test from passing on a page where the pattern finds few or no links.
  EXPECT_GT(links, 10);
}

}  // namespace
}  // namespace dibx
