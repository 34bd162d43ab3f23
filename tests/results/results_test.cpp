// Descriptors parsed back from what the producers write, and result files read by them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "dataindex/dataindexbx.h"
#include "results/descriptor.h"
#include "results/result_file.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::TempDir;
using test::write_file;

using Producer = std::function<void(int, const char*, const char*, char*, int)>;

// Every descriptor the three producers write for their codes parses, and its fields say
// what the producer put in.
TEST(Descriptor, EveryProducedDescriptorParses) {
  struct Family {
    Producer produce;
    int first, last;
    const char* info;
  };
  const Family families[] = {
      {add_index_user, 2001, 2047, "num_cols=8 num_rows=1 poln=0"},
      {add_index_user_qscout, 2801, 2801, ""},
      {add_index_user_kt_spon_emis_rate, 1901, 1904, "set=unknown index=2"},
      {add_index_user_kt_spon_emis_rate, 1931, 1932, "fname=mon1.dat comp=Ex"},
  };
  for (const Family& family : families) {
    for (int code = family.first; code <= family.last; ++code) {
      char text[2048] = "";
      family.produce(code, "run1", family.info, text, sizeof text);
      SCOPED_TRACE(text);
      Descriptor d;
      std::string error;
      ASSERT_TRUE(parse_descriptor(text, d, error)) << error;
      EXPECT_EQ(d.code, code);
      EXPECT_FALSE(d.cols.empty());
      EXPECT_FALSE(d.wnames.empty() && !d.names_from_format);
      // Files with an abscissa name it (position files name theirs but carry it elsewhere).
      EXPECT_EQ(d.has_x(), !d.xnames.empty() && code != 1931 && code != 1932);
    }
  }
}

TEST(Descriptor, FieldsOfExamples) {
  Descriptor d;
  std::string error;
  ASSERT_TRUE(
      parse_descriptor("ft=2006 ext=.dat fname=run1_filt_neff_TE.dat cols=[X,Y+] "
                       "xnames=['k'] wnames=['filtered n_{eff}'] header=[skip] "
                       "num_cols=8 num_rows=1 poln=0",
                       d, error))
      << error;
  EXPECT_EQ(d.fname, "run1_filt_neff_TE.dat");
  EXPECT_EQ(d.ext, ".dat");
  EXPECT_EQ(d.cols, (std::vector<ColumnRole>{ColumnRole::kX, ColumnRole::kYRun}));
  EXPECT_EQ(d.xnames, std::vector<std::string>{"k"});
  EXPECT_EQ(d.wnames, std::vector<std::string>{"filtered n_{eff}"});
  EXPECT_TRUE(d.skip_header);
  EXPECT_EQ(d.declared_count("num_cols"), 8);
  EXPECT_EQ(d.declared_count("num_rows"), 1);
  EXPECT_EQ(d.info_value("poln"), "0");

  ASSERT_TRUE(
      parse_descriptor("ft=1931 ext=.dat fname=mon1.dat cols=[Y+] xnames=['position'] "
                       "wnames=[OUTPUT_FORMAT_NAMES] comp=Ex idcode=null "
                       "header=[skip,data=XGRID:ZPOS:FORMAT] prefix=run1",
                       d, error))
      << error;
  EXPECT_TRUE(d.names_from_format);
  EXPECT_EQ(d.comp, "Ex");
  EXPECT_EQ(d.idcode, "null");
  EXPECT_EQ(d.header_data, "XGRID:ZPOS:FORMAT");
  EXPECT_EQ(d.prefix, "run1");

  ASSERT_TRUE(parse_descriptor("ft=-1 unknown bx file type 2048 in dataindexbx", d, error));
  EXPECT_TRUE(d.is_error());
  EXPECT_EQ(d.message, "unknown bx file type 2048 in dataindexbx");
}

TEST(Descriptor, MalformedOnesAreRefusedWithTheReason) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "a descriptor starts with ft=CODE"},
      {"ext=.dat fname=a", "a descriptor starts with ft=CODE"},
      {"ft=12x fname=a cols=[Y]", "a descriptor starts with ft=CODE"},
      {"ft=1 fname=a cols=[Z]", "cols: unknown role \"Z\""},
      {"ft=1 fname=a cols=[Y+,Y]", "cols: Y+ must be the last role"},
      {"ft=1 fname=a cols=[X]", "cols: no ordinate column"},
      {"ft=1 fname=a cols=X,Y", "cols: a bracketed list expected, found \"X,Y\""},
      {"ft=1 fname=a cols=[Y] wnames=['a]", "wnames: a quote is not closed"},
      {"ft=1 fname=a cols=[Y] wnames=['a'", "wnames: a bracketed list expected, found \"['a'\""},
      {"ft=1 fname=a cols=[Y] wnames=[a]", "wnames: a name must be in single quotes"},
      {"ft=1 fname=a cols=[Y] xnames=['a''b']", "xnames: names are separated by commas"},
      {"ft=1 fname=a cols=[Y] header=[maybe]", "header: [skip] or [] expected, found \"[maybe]\""},
      {"ft=1 cols=[Y]", "no file name (fname=)"},
      {"ft=1 fname=a", "no column roles (cols=)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Descriptor d;
    std::string error;
    EXPECT_FALSE(parse_descriptor(c.text, d, error));
    EXPECT_EQ(error, c.error);
  }
}

// A quoted value cut short after a backslash ends the text; the words after it are never
// read beyond it (found by fuzzing: the parser threw std::out_of_range).
TEST(Descriptor, AQuotedValueCutAfterABackslashEndsTheText) {
  for (const char* text : {"ft=1 cols=[Y] fname='a\\", "ft=1 fname='\\", "ft=1 fname=' x=y\\"}) {
    SCOPED_TRACE(text);
    Descriptor d;
    std::string error;
    EXPECT_NO_THROW(parse_descriptor(text, d, error));
  }
}

Descriptor parsed(const std::string& text) {
  Descriptor d;
  std::string error;
  EXPECT_TRUE(parse_descriptor(text, d, error)) << error;
  return d;
}

TEST(ResultFile, ReadsAxisAndNamedCurves) {
  TempDir dir;
  test::CommaLocale comma;  // numbers are read with a point whatever the locale
  const std::string path = dir.file("run1_eigs_TE.dat");
  write_file(path, "# k eigs\nk  band1 band2\n\n0 0.1 0.2\n0.5\t0.15 2.5e-1\r\n1 0.2 0.3");
  ResultTable t;
  std::string error;
  ASSERT_TRUE(read_result(parsed("ft=2003 fname=x cols=[X,Y+] xnames=['k'] wnames=['eigs'] "
                                 "header=[skip] num_cols=2 num_rows=3"),
                          path, t, error))
      << error;
  EXPECT_EQ(t.header_lines, 2u);
  EXPECT_EQ(t.x_name, "k");
  EXPECT_EQ(t.x, (std::vector<double>{0, 0.5, 1}));
  ASSERT_EQ(t.curves.size(), 2u);
  EXPECT_EQ(t.curves[0].name, "eigs 1");
  EXPECT_EQ(t.curves[1].name, "eigs 2");
  EXPECT_EQ(t.curves[1].values, (std::vector<double>{0.2, 0.25, 0.3}));

  // No abscissa: rows are numbered; names by place, then "column K".
  write_file(path, "1 2 3\n4 5 6\n");
  ASSERT_TRUE(
      read_result(parsed("ft=2002 fname=x cols=[Y+] wnames=['a','b'] header=[]"), path, t, error))
      << error;
  EXPECT_EQ(t.x_name, "row");
  EXPECT_EQ(t.x, (std::vector<double>{1, 2}));
  ASSERT_EQ(t.curves.size(), 3u);
  EXPECT_EQ(t.curves[0].name, "a");
  EXPECT_EQ(t.curves[2].name, "column 3");
  EXPECT_EQ(t.curves[2].values, (std::vector<double>{3, 6}));

  // A long first row and many short ones: more rows than its length promises (the columns
  // grow), or as many as num_rows declares; each kept, in order.
  std::string text = "0.000000000000000 0.000000000000000\n";
  std::vector<double> x{0}, y{0};
  for (int r = 1; r < 3000; ++r) {
    text += std::to_string(r % 10) + " " + std::to_string(r % 7) + "\n";
    x.push_back(r % 10);
    y.push_back(r % 7);
  }
  write_file(path, text);
  for (const char* declared : {"", " num_rows=3000"}) {
    SCOPED_TRACE(declared);
    ASSERT_TRUE(read_result(
        parsed(std::string("ft=2003 fname=x cols=[X,Y] wnames=['y']") + declared), path, t, error))
        << error;
    EXPECT_EQ(t.x, x);
    ASSERT_EQ(t.curves.size(), 1u);
    EXPECT_EQ(t.curves[0].values, y);
  }
}

// Band runs write tables that may have no row (no gap found) and files of m quantities per
// band (a vector per band), band by band.
TEST(ResultFile, EmptyTablesAndPerBandVectors) {
  TempDir dir;
  const std::string path = dir.file("r.dat");
  write_file(path, "# gaps\n# poln parity low_a low_b gap_mid gap_width gap_ratio\n");
  ResultTable t;
  std::string error;
  const std::string gaps =
      "ft=2002 fname=x cols=[Y+] wnames=['poln','parity','low_a','low_b',"
      "'gap_mid','gap_width','gap_ratio'] header=[skip] num_cols=7 poln=2";
  ASSERT_TRUE(read_result(parsed(gaps), path, t, error)) << error;
  ASSERT_EQ(t.curves.size(), 7u);
  EXPECT_EQ(t.curves[4].name, "gap_mid");
  EXPECT_TRUE(t.x.empty() && t.curves[4].values.empty());
  // A declared row count, or an abscissa, still needs rows.
  EXPECT_FALSE(read_result(parsed(gaps + " num_rows=2"), path, t, error));
  EXPECT_FALSE(read_result(parsed("ft=1 fname=x cols=[X,Y+] header=[skip]"), path, t, error));

  // Two bands of three components, band by band; three columns are also taken as they are.
  const std::string vec =
      "ft=2019 fname=x cols=[X,Y+] xnames=['k'] wnames=['v_gx','v_gy','v_gz'] "
      "header=[skip] num_cols=2 num_rows=1";
  write_file(path, "# h\n0.5 1 2 3 4 5 6\n");
  ASSERT_TRUE(read_result(parsed(vec), path, t, error)) << error;
  ASSERT_EQ(t.curves.size(), 6u);
  EXPECT_EQ(t.curves[1].name, "v_gy 1");
  EXPECT_EQ(t.curves[3].name, "v_gx 2");
  EXPECT_EQ(t.curves[5].values, (std::vector<double>{6}));
  write_file(path, "# h\n0.5 1 2 3 4\n");
  EXPECT_FALSE(read_result(parsed(vec), path, t, error));
  EXPECT_EQ(error, path + ":2: 4 ordinate columns, the descriptor declares num_cols=2");
}

TEST(ResultFile, BadFilesGiveErrorsNamingFileAndLine) {
  TempDir dir;
  const std::string path = dir.file("r.dat");
  const std::string fifo = dir.file("fifo.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string skip = "ft=1 fname=x cols=[X,Y+] header=[skip]";
  const struct {
    const char* name;
    std::string descriptor;
    std::string text;  // the file's content; "-" for no file
    std::string file;
    std::string error;
  } cases[] = {
      {"missing", skip, "-", path, path + ": No such file or directory"},
      {"fifo", skip, "-", fifo, fifo + ": not a regular file"},
      {"empty", skip, "", path, path + ": no rows of numbers"},
      {"header only", skip, "title\nmore\n", path, path + ": no rows of numbers"},
      {"header not skipped", "ft=1 fname=x cols=[X,Y] header=[]", "k y\n1 2\n", path,
       path + ":1: \"k\" is not a number"},
      {"word in data", skip, "h\n1 2\n3 x\x01y\n", path, path + ":3: \"x\\x01y\" is not a number"},
      {"number glued to a word", skip, "1 2\n3 4abc\n", path,
       path + ":2: \"4abc\" is not a number"},
      {"short row", skip, "1 2 3\n4 5\n", path, path + ":2: a row of 2 columns after rows of 3"},
      {"long row", skip, "1 2\n3 4 5\n", path, path + ":2: a row of 3 columns after rows of 2"},
      {"roles need two", "ft=1 fname=x cols=[X,Y] header=[]", "1 2 3\n", path,
       path + ":1: 3 columns, the roles need 2"},
      {"run needs one", "ft=1 fname=x cols=[X,Y+] header=[]", "1\n", path,
       path + ":1: 1 columns, the roles need at least 2"},
      {"num_cols", skip + " num_cols=3", "1 2 3\n", path,
       path + ":1: 2 ordinate columns, the descriptor declares num_cols=3"},
      {"num_rows", skip + " num_rows=3", "1 2\n3 4\n", path,
       path + ": 2 rows, the descriptor declares num_rows=3"},
      {"long line", skip, std::string(kResultLineCap + 10, '1'), path,
       path + ": a line longer than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text != "-") write_file(path, c.text);
    if (c.text == "-") std::remove(path.c_str());
    ResultTable t;
    std::string error;
    EXPECT_FALSE(read_result(parsed(c.descriptor), c.file, t, error));
    EXPECT_EQ(error, c.error);
  }
  // A declared count far beyond the file sizes nothing: the file is refused at its end.
  write_file(path, "1 2\n");
  ResultTable t;
  std::string error;
  EXPECT_FALSE(read_result(parsed(skip + " num_rows=4000000000000"), path, t, error));
  EXPECT_EQ(error, path + ": 1 rows, the descriptor declares num_rows=4000000000000");
  // A file over the cap is refused before it is read.
  write_file(path, "1 2\n3 4\n");
  EXPECT_FALSE(read_result(parsed(skip), path, t, error, 4));
  EXPECT_EQ(error, path + ": larger than 4 bytes");
}

}  // namespace
}  // namespace dibx
