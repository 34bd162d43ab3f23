// The results page: every entry of an index gets its section, read files their plots and
// rows, missing and malformed files their notes; the page needs nothing from outside.
#include "results/browse_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "host/index_file.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::TempDir;
using test::write_file;

TEST(BrowsePage, SectionsPlotsAndNotes) {
  TempDir dir;
  char cwd[4096];
  // The current directory belongs to the whole process, so the old one is kept and restored once
  // the page has been built. From then on the test needs only the returned string.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);  // result files are named relative to the run
  // One entry for each outcome: 2003 has a good file, 2005 has none, 2801 has a malformed one and
  // 2048 is a code the descriptors do not know.
  dataindex::IndexFile index{"run",
                             {{2003, true, "num_cols=2 num_rows=3 poln=0"},
                              {2005, true, "num_cols=1 num_rows=1 poln=0"},
                              {2801, false, ""},
                              {2048, true, ""}}};
  std::string error;
  ASSERT_TRUE(
      dataindex::write_file_atomically("run.dataindex", dataindex::format_index(index), error));
  write_file("run_eigs_TE.dat", "# k eigs\n0 0.1 0.2\n0.5 0.15 0.25\n1 0.2 0.3\n");
  write_file("run_qvs.dat", "# modes\n1 2 x\n");
  // The second index name has no file behind it. It must give a note on the page without spoiling
  // the sections of the first.
  const std::string page = browse_page_html({{"run", "absent"}, "", ""});
  ASSERT_EQ(chdir(cwd), 0);

  const struct {
    int code;
    const char* status;
    const char* shows;
  } expected[] = {
      {2003, "ok", "data-name=\"eigs 2\""},
      {2005, "missing", "Missing: run_neff_TE.dat is not there. Expected an abscissa column (k)"},
      {2801, "error", "Not read: run_qvs.dat:2: &quot;x&quot; is not a number"},
      {2048, "error", "Not read: unknown bx file type 2048 in dataindexbx"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.code);
    // Cuts out one entry's section, from its opening tag up to the next closing tag, so that a
    // status or note belonging to another entry cannot satisfy the checks.
    const std::size_t at =
        page.find("<section class=\"entry\" data-code=\"" + std::to_string(e.code) + "\"");
    ASSERT_NE(at, std::string::npos);
    const std::string section = page.substr(at, page.find("</section>", at) - at);
    EXPECT_NE(section.find(std::string("data-status=\"") + e.status + "\""), std::string::npos);
    EXPECT_NE(section.find(e.shows), std::string::npos) << section;
    // Compares two truth values: a plot must be there when the status is ok and must be absent
    // otherwise.
    EXPECT_EQ(section.find("<svg") != std::string::npos, std::string(e.status) == "ok");
  }
  EXPECT_NE(page.find("<td>0.15</td><td>0.25</td>"), std::string::npos);
  EXPECT_NE(page.find("Index not read: absent.dataindex"), std::string::npos);
  // Self-contained: no resource from anywhere.
  EXPECT_FALSE(std::regex_search(page, std::regex(R"((src|href)\s*=|@import|url\(|fetch\()")));
}

// Three entries share the eigs file and one, placed between them, names the neff file. The page
// must draw the three and refuse the one.
TEST(BrowsePage, AFileNamedByManyEntriesIsReadOnceWithinTheBudget) {
  TempDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const dataindex::Entry eigs{2003, true, "num_cols=2 num_rows=3 poln=0"};
  dataindex::IndexFile index{"run", {eigs, eigs, {2005, true, "num_cols=1 num_rows=2"}, eigs}};
  std::string error;
  ASSERT_TRUE(
      dataindex::write_file_atomically("run.dataindex", dataindex::format_index(index), error));
  const std::string eigs_text = "# k eigs\n0 0.1 0.2\n0.5 0.15 0.25\n1 0.2 0.3\n";
  const std::string neff_text = "# k neff\n0 1.5\n1 1.6\n";
  write_file("run_eigs_TE.dat", eigs_text);
  write_file("run_neff_TE.dat", neff_text);
  // Room for the first file once, not for both: its four entries are drawn, the other one
  // says why it is not.
  BrowseInput input{{"run"}, "", ""};
  // The eigs text has 43 bytes and the neff text 21, so the budget is 63. Charging eigs once
  // leaves 20, one byte too few for neff; charging it again for the second entry would already
  // fail there.
  input.budget = eigs_text.size() + neff_text.size() - 1;
  const std::string page = browse_page_html(input);
  ASSERT_EQ(chdir(cwd), 0);
  std::size_t drawn = 0;
  // Each search starts one character past the last match; starting at the match itself would find
  // it again without end.
  for (std::size_t at = page.find("data-status=\"ok\""); at != std::string::npos;
       at = page.find("data-status=\"ok\"", at + 1))
    ++drawn;
  EXPECT_EQ(drawn, 3u);
  EXPECT_NE(
      page.find("Not read: run_neff_TE.dat: " + std::to_string(neff_text.size()) +
                " bytes, more than the " + std::to_string(neff_text.size() - 1) +
                " left of the page&#39;s budget of " + std::to_string(input.budget) + " bytes"),
      std::string::npos)
      << page;
}

}  // namespace
}  // namespace dibx
