// The public C++ API against the command-line host on the same designs: the same numbers, the
// same pictures and files, errors as exceptions with file and line, nothing printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/dataindexbx_api.h"
#include "results/descriptor.h"
#include "results/result_file.h"
#include "runtime/numbers.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/examples/example_files.h"

namespace dataindexbx {
namespace {

using dibx::format_number;
using dibx::test::run_cli;
using dibx::test::TempDir;

// The tests change the working directory before they use this, so a relative path here would be
// looked up in the temporary directory.
const std::string kExamples = DIBX_SOURCE_DIR "/examples/";

// Runs each test in a fresh directory, where the API library writes its log.
class ApiTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  // Runs before the fixture's members are destroyed, so the process has already left the directory
  // when dir_ goes.
  void TearDown() override { std::filesystem::current_path(previous_); }
  TempDir dir_;
  std::filesystem::path previous_;
};

// Joins the values with single spaces; the first one, met while the line is still empty, gets no
// space before it. Results are compared with the host's output as text, so separator and precision
// must both match what the host prints.
std::string numbers(std::initializer_list<double> values) {
  std::string line;
  for (const double v : values) line += (line.empty() ? "" : " ") + format_number(v, 17);
  return line;
}

// What `work` printed on standard output; an exception it throws is passed on once the
// capture has ended.
template <class Work>
std::string printed_by(Work&& work) {
  testing::internal::CaptureStdout();
  try {
    work();
  } catch (...) {
    // The capture has to end on this path too: GoogleTest allows one capture of standard output at
    // a time, and one left open would abort the next test that starts another. The text caught so
    // far is dropped.
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

// The lines of `text` that begin with `word`.
std::vector<std::string> lines_with(const std::string& text, const std::string& word) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. It also accepts a longer word that begins the same way.
    if (line.rfind(word, 0) == 0) out.push_back(line);
  }
  return out;
}

// What `dataindexbx outline` prints for the design, from the API.
std::string outline_text(const Design& d) {
  std::string text;
  // A component gives a header with its number, type and point count, then one line per point, so
  // an empty outline still shows up as a header ending in 0.
  for (const Component& c : d.components()) {
    const Outline points = d.outline(c.number);
    text += "component " + std::to_string(c.number) + ' ' + c.type + ' ' +
            std::to_string(points.size()) + '\n';
    for (const auto& [x, z] : points) text += numbers({x, z}) + '\n';
  }
  return text;
}

TEST_F(ApiTest, ShippedDesignsGiveWhatTheCommandLinePrints) {
  for (const std::string& file : dibx::test::design_files(kExamples)) {
    SCOPED_TRACE(file);
    std::optional<Design> read;
    Box e{};
    std::string outlines, params;
    std::map<int, Outline> all;
    bool estimated = true;
    EXPECT_EQ(printed_by([&] {
                read.emplace(Design::read(file));
                e = read->extent();
                outlines = outline_text(*read);
                all = read->outlines();
                // A design may have no run parameters to give. The exception is caught here so
                // that it does not end the whole capture; it counts as right if the host's
                // estimate fails as well, which is checked below.
                try {
                  for (const auto& [name, value] : read->run_parameters()) {
                    params += name + ' ' + format_number(value, 17) + '\n';
                  }
                } catch (const Error&) {
                  estimated = false;
                }
              }),
              "");
    const Design& d = *read;

    const dibx::test::Result check = run_cli({"check", file});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(lines_with(check.out, "extent"),
              std::vector<std::string>{"extent " + numbers({e[0], e[1], e[2], e[3]})});
    EXPECT_EQ(run_cli({"outline", file}).out, outlines);
    for (const auto& [number, points] : all) EXPECT_EQ(d.outline(number), points);
    const dibx::test::Result estimate = run_cli({"estimate", file});
    EXPECT_EQ(estimate.status == 0, estimated);
    if (estimated) {
      EXPECT_EQ(estimate.out, params);
    }
  }
}

TEST_F(ApiTest, ProbeRowsLaunchFieldAndMemoryAreTheCommandLines) {
  std::string file = kExamples + "layout.ind";
  const Design d = Design::read(file);
  const std::vector<double> z = {0, 12.5, 40, 99};
  std::string rows;
  for (const ProbeRow& r : d.probe(1, z)) {
    rows +=
        numbers({r.z, r.x, r.y, r.angle, r.width, r.widfn, r.perp, r.height, r.delta, r.alpha}) +
        '\n';
  }
  EXPECT_EQ(run_cli({"probe", file, "--component", "1", "--", "0", "12.5", "40", "99"}).out, rows);

  // A design with a wavelength for its launch.
  file = kExamples + "qscout.ind";
  std::vector<double> x;
  // Gives 21 points one apart: i = 0 is -10 and i = 20 is 10, the same grid as "--x -10 10 21" in
  // the command below.
  for (int i = 0; i <= 20; ++i) x.push_back(-10 + i);
  std::string field;
  const std::vector<std::complex<double>> values = Design::read(file).launch_field(x, 0.0);
  // The loop below indexes values by the positions in x, so a shorter result has to stop the test
  // here.
  ASSERT_EQ(values.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    field += numbers({x[i], values[i].real(), values[i].imag()}) + '\n';
  }
  EXPECT_EQ(run_cli({"launch", file, "--x", "-10", "10", "21"}).out, field);

  EXPECT_EQ(run_cli({"estimate", file, "--memory", "100", "1", "300", "--tool", "1"}).out,
            "memory_mb " + format_number(Design::read(file).memory_mb(100, 1, 300), 17) + '\n');
}

TEST_F(ApiTest, PicturesFilesAndIndexesAreTheCommandLines) {
  const std::string file = kExamples + "layout.ind";
  const Design d = Design::read(file);
  ASSERT_EQ(run_cli({"render", file, "-o", dir_.file("cli.svg")}).status, 0);
  EXPECT_EQ(d.to_svg(), dibx::test::read_file(dir_.file("cli.svg")));
  ASSERT_EQ(run_cli({"gds", file, "-o", dir_.file("cli.gds")}).status, 0);
  EXPECT_EQ(d.to_gds(), dibx::test::read_file(dir_.file("cli.gds")));
  ASSERT_EQ(run_cli({"write", file, dir_.file("cli.ind")}).status, 0);
  d.write(dir_.file("api.ind"));
  EXPECT_EQ(dibx::test::read_file(dir_.file("api.ind")),
            dibx::test::read_file(dir_.file("cli.ind")));

  const std::string run = dir_.file("run");
  ASSERT_EQ(run_cli({"index", kExamples + "band.ind", "--prefix", run}).status, 0);
  const std::string index = dibx::test::read_file(run + ".dataindex");
  // Host and API write to the same name. The host's index is held in memory and its file removed,
  // so the comparison below can only find a file that build_index wrote.
  std::filesystem::remove(run + ".dataindex");
  const int entries = Design::read(kExamples + "band.ind").build_index(run);
  EXPECT_EQ(dibx::test::read_file(run + ".dataindex"), index);
  const std::vector<IndexEntry> described = describe(run);
  ASSERT_EQ(static_cast<int>(described.size()), entries);
  std::string lines;
  for (const IndexEntry& e : described) lines += e.descriptor + '\n';
  EXPECT_EQ(run_cli({"describe", run}).out, lines);
  EXPECT_FALSE(described.front().fname.empty());
  EXPECT_FALSE(described.front().cols.empty());
}

// Every result file of the example runs as the library reads it by its entry's descriptor;
// a file gone or an error descriptor throws, naming the file or carrying the message.
TEST_F(ApiTest, ResultFilesReadAsTheirEntriesSay) {
  dibx::examples::ExampleModel model;
  std::string error;
  ASSERT_TRUE(dibx::examples::read_example_model(kExamples + "crystal1d.ind", model, error));
  const std::string prefix = dir_.file("crystal");
  ASSERT_EQ(run_cli({"index", "--prefix", prefix, kExamples + "crystal1d.ind", "pbg_polarization=2",
                     "pbg_meas_filter=1"})
                .status,
            0);
  std::vector<std::string> written;
  ASSERT_TRUE(dibx::examples::write_example_results(model, prefix, written, error)) << error;
  const std::vector<IndexEntry> entries = describe(prefix);
  ASSERT_EQ(entries.size(), written.size());
  for (const IndexEntry& e : entries) {
    SCOPED_TRACE(e.descriptor);
    const ResultTable table = read_result(e);
    // Two sets of types with the same names are in play: the unqualified ones belong to the API,
    // those with dibx:: to the library. The library parses the descriptor and reads the file
    // itself, and the API's table has to equal that exactly, without tolerance.
    dibx::Descriptor d;
    dibx::ResultTable expected;
    ASSERT_TRUE(dibx::parse_descriptor(e.descriptor, d, error));
    ASSERT_TRUE(dibx::read_result(d, d.fname, expected, error)) << error;
    EXPECT_EQ(table.x_name, expected.x_name);
    EXPECT_EQ(table.x, expected.x);
    ASSERT_EQ(table.curves.size(), expected.curves.size());
    for (std::size_t c = 0; c < table.curves.size(); ++c) {
      EXPECT_EQ(table.curves[c].name, expected.curves[c].name);
      EXPECT_EQ(table.curves[c].values, expected.curves[c].values);
    }
  }
  std::filesystem::remove(entries.front().fname);
  try {
    read_result(entries.front());
    ADD_FAILURE() << "no exception";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(entries.front().fname), std::string::npos) << e.what();
  }
  IndexEntry failed;
  failed.descriptor = "ft=-1 the run stopped early";
  EXPECT_THROW(read_result(failed), Error);
}

TEST_F(ApiTest, TextDesignsFindTheirReferencesInTheirDirectory) {
  const Design read = Design::read(kExamples + "layout.ind", {{"width", 3.0}});
  // The copy is made from all three parts of the design read: its text, the assignments that carry
  // width = 3, and the directory in which references in the text are looked up.
  const Design copy = Design::from_text(read.text(), read.assignments(), read.directory());
  EXPECT_EQ(copy.outlines(), read.outlines());
  EXPECT_EQ(copy.symbols().at("width"), 3.0);
  EXPECT_EQ(read.evaluate("2*width"), 6.0);
}

TEST_F(ApiTest, FailuresThrowTheLibrarysMessageWithFileAndLine) {
  const std::string bad = dir_.file("bad.ind");
  dibx::test::write_file(bad, "width = 1\n\nsegment 1\n\tbegin.q = 2\nend segment\n");
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string file;  // of the DesignError; "-" for a plain Error
    int line;
  };
  const std::vector<Case> cases = {
      {"file with a bad key", [&] { Design::read(bad); }, bad, 4},
      {"text with a bad key",
       [] { Design::from_text("a = 1\nsegment 1\n\tbogus = 2\nend segment\n"); }, "<text>", 3},
      {"missing file", [&] { Design::read(dir_.file("none.ind")); }, "", 0},
      {"a directory", [&] { Design::read(dir_.path().string()); }, "", 0},
      {"binary garbage",
       [&] {
         // The length is given because the bytes include a zero, at which a plain C string would
         // end: 1 + 3 + 4 = 8. The literal is split after \x7f since the E would otherwise be read
         // as another hex digit.
         Design::from_text(
             std::string("\x7f"
                         "ELF\0\1\2\xff",
                         8));
       },
       "<text>", 1},
      {"bad symbol name",
       [] {
         Design::from_text("a = 1\n", {{"1x", 2.0}});
       },
       "", 0},
      {"bad expression", [] { evaluate("2*+"); }, "-", 0},
      {"component out of range", [] { Design::from_text("a = 1\n").outline(1); }, "-", 0},
      {"unknown family", [] { Design::from_text("a = 1\n").build_index("x", "nope"); }, "-", 0},
      {"missing index", [&] { describe(dir_.file("nothing")); }, "-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handlers run inside the capture, so printed_by sees a normal return and its empty result
    // shows that the failure printed nothing. DesignError is caught first, so that one carrying
    // file and line is not taken by the handler for plain errors.
    EXPECT_EQ(printed_by([&] {
                try {
                  c.call();
                  ADD_FAILURE() << "no exception";
                } catch (const DesignError& e) {
                  EXPECT_NE(c.file, "-") << e.what();
                  EXPECT_EQ(e.file(), c.file) << e.what();
                  EXPECT_EQ(e.line(), c.line) << e.what();
                  EXPECT_NE(std::string(e.what()).front(), '\n');
                } catch (const Error& e) {
                  EXPECT_EQ(c.file, "-") << e.what();
                  EXPECT_FALSE(std::string(e.what()).empty());
                }
              }),
              "");
  }
}

TEST_F(ApiTest, MessagesOfACallThatSucceedsAreHandedBack) {
  Messages messages;
  EXPECT_EQ(printed_by([&] { Design::from_text("pi = 3\nwidth = 1\n", {}, {}, &messages); }), "");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Symbol 'pi' is a predefined constant", 0), 0u) << messages[0];
  // A symbol's value may be a number or an expression over the others: b = 3/2 = 1.5, so the
  // result is 6 + 1.5 = 7.5.
  EXPECT_EQ(evaluate("2*a + b", {{"a", 3.0}, {"b", "a/2"}}), 7.5);
}

// A design is read once and holds what was read: the suite's temporary design file (deleted
// once read, as `check` does) is not lost, and what a design writes is what it holds, whatever
// its file became since.
TEST_F(ApiTest, ADesignIsReadOnceAndWritesWhatItHolds) {
  const std::string text =
      "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 2\nlen = 20\n\nsegment 1\n\tbegin.x = 0\n"
      "\tbegin.z = 0\n\tend.x = 0\n\tend.z = len\nend segment\n";
  // Reads a written file back and takes the last number of its extent. The segment ends at z =
  // len, so this is 20 for the first text and would be 99 for the changed one.
  const auto zmax_of = [](const std::string& path) { return Design::read(path).extent()[3]; };

  dibx::test::write_file("keltra.tmp", text);
  const Design temporary = Design::read("keltra.tmp");
  EXPECT_FALSE(std::filesystem::exists("keltra.tmp"));
  EXPECT_EQ(temporary.text(), text);
  temporary.write("copy.ind");
  EXPECT_EQ(zmax_of("copy.ind"), 20);

  dibx::test::write_file("a.ind", text);
  const Design d = Design::read("a.ind");
  std::string changed = text;
  changed.replace(changed.find("len = 20"), 8, "len = 99");
  dibx::test::write_file("a.ind", changed);
  d.write("changed.ind");
  EXPECT_EQ(zmax_of("changed.ind"), 20) << "written from the file as it is now";
  std::filesystem::remove("a.ind");
  d.write("deleted.ind");
  EXPECT_EQ(zmax_of("deleted.ind"), 20);
  EXPECT_EQ(d.text(), text);
}

TEST_F(ApiTest, DesignsMayBeUsedFromSeveralThreads) {
  const Design a = Design::read(kExamples + "layout.ind");
  const Design b = Design::read(kExamples + "band.ind");
  const auto expected_a = a.outlines();
  const auto expected_b = b.outlines();
  std::vector<std::thread> threads;
  // One element per thread, written by that thread alone, so no lock is needed. That relies on the
  // elements being int; a vector<bool> packs several into one word.
  std::vector<int> same(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop goes on changing it; the rest is shared by reference and stays
    // alive until the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // Threads 0 and 2 use a, 1 and 3 use b, so each design is shared by two threads. A match
        // adds 1, which makes 5 the full score of five rounds.
        same[t] += (t % 2 ? b.outlines() == expected_b : a.outlines() == expected_a) ? 1 : 0;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(same, std::vector<int>(4, 5));
}

}  // namespace
}  // namespace dataindexbx
