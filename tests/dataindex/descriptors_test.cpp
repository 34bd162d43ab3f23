/*
 * Checks the text that the index producers write for numbered file codes, along with the helpers
 * that read info strings and split tokens. The descriptor comparisons go through describe, which
 * runs a producer into a guarded buffer and returns what it wrote, so each comparison also tests
 * the size limit. Tables pin chosen outputs to the byte, and a golden file supplies further band
 * codes. One test hands the text on to parse_descriptor to see that file names survive the round
 * trip. Calls that must write nothing mostly use a prefilled buffer that has to come back
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "dataindex/band_descriptors.h"
#include "dataindex/dataindexbx.h"
#include "dataindex/serate_index.h"
#include "dataindex/tokens.h"
#include "results/descriptor.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using Producer = void (*)(int, const char*, const char*, char*, int) noexcept;

// Runs a producer into a buffer with room to spare and returns its text, at most outsize
// characters. The spare bytes act as a tripwire, so a write past outsize fails the test that made
// the call.
std::string describe(Producer producer, int code, const char* prefix, const char* info,
                     int outsize = 4096) {
  // With outsize 10 the buffer has 18 bytes: 0 to 9 belong to the producer, 10 to 16 must stay
  // '#', and 17 holds the final terminator.
  std::vector<char> out(static_cast<std::size_t>(outsize) + 8, '#');
  out.back() = '\0';
  producer(code, prefix, info, out.data(), outsize);
  // Nothing beyond outsize bytes may be touched.
  for (std::size_t i = static_cast<std::size_t>(outsize); i + 1 < out.size(); ++i) {
    EXPECT_EQ(out[i], '#') << "byte " << i << " written past outsize";
  }
  // The bounded length keeps the read within outsize even when the producer leaves no terminator;
  // the result then differs visibly from the expected text.
  return std::string(out.data(), strnlen(out.data(), static_cast<std::size_t>(outsize)));
}

// The info text is appended as given, so an empty one leaves the blank after header=[skip] at the
// end of the line. An unknown code still produces text here, with ft=-1 and the code in the
// message.
TEST(BandDescriptors, ExamplesToTheByte) {
  struct Case {
    int code;
    const char* info;
    const char* expected;
  };
  // The polarization ending depends on poln in the info: a missing poln counts as 0 and gives _TE.
  // Code 2047 puts the ending into both ext and fname, while 2005 keeps ext=.dat and shows it in
  // fname alone.
  const Case cases[] = {
      {2005, "num_cols=8 num_rows=1 poln=0",
       "ft=2005 ext=.dat fname=run1_neff_TE.dat cols=[X,Y+] xnames=['k'] wnames=['n_{eff}'] "
       "header=[skip] num_cols=8 num_rows=1 poln=0"},
      {2006, "num_cols=8 num_rows=1 poln=0",
       "ft=2006 ext=.dat fname=run1_filt_neff_TE.dat cols=[X,Y+] xnames=['k'] "
       "wnames=['filtered n_{eff}'] header=[skip] num_cols=8 num_rows=1 poln=0"},
      {2001, "poln=1",
       "ft=2001 ext=_gaps.dat fname=run1_gaps.dat cols=[X,Y+] xnames=['gap_number'] "
       "wnames=['gap_mid','gap_half_width','gap_ratio','poln','gap_lo','gap_hi','parity'] "
       "header=[skip] poln=1"},
      {2002, "num_cols=7 poln=2",
       "ft=2002 ext=_gaps2.dat fname=run1_gaps2.dat cols=[Y+] "
       "wnames=['poln','parity','low_a','low_b','gap_mid','gap_width','gap_ratio'] "
       "header=[skip] num_cols=7 poln=2"},
      {2047, "poln=2",
       "ft=2047 ext=_bandsep.dat fname=run1_bandsep.dat cols=[Y+] wnames=['gapnum','gap'] "
       "header=[skip] poln=2"},
      {2047, "poln=1",
       "ft=2047 ext=_bandsep_TM.dat fname=run1_bandsep_TM.dat cols=[Y+] "
       "wnames=['gapnum','gap'] header=[skip] poln=1"},
      {2047, "",
       "ft=2047 ext=_bandsep_TE.dat fname=run1_bandsep_TE.dat cols=[Y+] "
       "wnames=['gapnum','gap'] header=[skip] "},
      {2020, "poln=1",
       "ft=2020 ext=.dat fname=run1_filt_vgroup_vec_TM.dat cols=[X,Y+] xnames=['k'] "
       "wnames=['filtered v_gx','filtered v_gy','filtered v_gz'] header=[skip] poln=1"},
      {2034, "poln=3",
       "ft=2034 ext=.dat fname=run1_filt_stokes_E.dat cols=[X,Y+] xnames=['k'] "
       "wnames=['stokes_Es1','stokes_Es2','filtered stokes_Es3'] header=[skip] poln=3"},
      {2048, "poln=0", "ft=-1 unknown bx file type 2048 in dataindexbx"},
      {0, "", "ft=-1 unknown bx file type 0 in dataindexbx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(describe(add_index_user, c.code, "run1", c.info), c.expected);
  }
}

// The number after the first poln= decides: 0 gives _TE, 1 gives _TM, and the other numbers tried,
// -1 included, give no ending. Text that isn't a number counts as 0, so "poln=x" gives _TE. In
// "poln=1 poln=0" the first one wins, and a blank before the number is skipped.
TEST(BandDescriptors, PolarizationEndings) {
  struct Case {
    const char* info;
    const char* ending;
  };
  const Case cases[] = {
      {"num_cols=8 poln=0", "_TE"},
      {"poln=1", "_TM"},
      {"poln=2", ""},
      {"poln=3", ""},
      {"num_cols=8 poln=", "_TE"},
      {"", "_TE"},
      {"poln=1 poln=0", "_TM"},
      {"poln= 1", "_TM"},
      {"poln=x", "_TE"},
      {"poln=-1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    EXPECT_STREQ(polarization_ending(c.info), c.ending);
  }
  // Null behaves like an empty info, so callers need no check of their own.
  EXPECT_STREQ(polarization_ending(nullptr), "_TE");
}

// Every band code against the golden descriptors (prefix "run1").
TEST(BandDescriptors, EveryCodeMatchesTheGoldenFile) {
  std::istringstream golden(test::read_file(DIBX_FIXTURES "/band_descriptors.golden"));
  std::string line;
  int checked = 0;
  while (std::getline(golden, line)) {
    // Each golden line is code, info and descriptor, split at the first two bars. In
    // "2005|poln=0|ft=2005 ..." bar is 4 and bar2 is 11, so the info is the 6 characters from
    // position 5. Later bars stay part of the descriptor.
    const std::size_t bar = line.find('|');
    const std::size_t bar2 = line.find('|', bar + 1);
    // This also catches a line without bars: bar is then npos, bar + 1 wraps to 0, and the second
    // search fails as well.
    ASSERT_NE(bar2, std::string::npos) << line;
    const int code = std::stoi(line.substr(0, bar));
    const std::string info = line.substr(bar + 1, bar2 - bar - 1);
    SCOPED_TRACE(code);
    EXPECT_EQ(describe(add_index_user, code, "run1", info.c_str()), line.substr(bar2 + 1));
    ++checked;
  }
  // An empty golden file would skip the loop and pass without testing anything, so at least one
  // line is required.
  EXPECT_GT(checked, 0);
}

// The size counts the terminator, so a size of n leaves n - 1 characters. Size 1 gives an empty
// text, full.size() loses the last character, and full.size() + 1 is the first size that holds
// everything.
TEST(Descriptors, TruncationToOutsize) {
  const std::string full = describe(add_index_user, 2005, "run1", "poln=0");
  for (int size : {1, 2, 10, static_cast<int>(full.size()), static_cast<int>(full.size()) + 1}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(describe(add_index_user, 2005, "run1", "poln=0", size),
              full.substr(0, static_cast<std::size_t>(size - 1)));
    // The sizes come from the shorter 2005 text, so the 2801 descriptor is cut at each of them.
    EXPECT_EQ(describe(add_index_user_qscout, 2801, "scan", "", size),
              describe(add_index_user_qscout, 2801, "scan", "").substr(0, size - 1));
  }
  char untouched[4] = "abc";
  // Size 0 has no room even for a terminator, so the buffer must keep its bytes.
  add_index_user(2005, "run1", "", untouched, 0);
  EXPECT_STREQ(untouched, "abc");
  add_index_user(2005, "run1", "", nullptr, 100);  // no buffer: nothing happens
}

// A prefix with a blank (or a quote, or a backslash) is quoted where a descriptor names it, and
// the reader gives the whole name back; a plain prefix keeps its descriptor as it was.
TEST(Descriptors, NamesWithBlanksAreQuotedAndReadBackWhole) {
  struct Case {
    Producer producer;
    int code;
    const char* info;
    std::string suffix;  // of the file name after the prefix; empty: the prefix= word
  };
  const Case cases[] = {
      {add_index_user_qscout, 2801, "", "_qvs.dat"},
      {add_index_user, 2001, "", "_gaps.dat"},
      {add_index_user, 2002, "", "_gaps2.dat"},
      {add_index_user, 2005, "poln=0 num_cols=8", "_neff_TE.dat"},
      {add_index_user, 2006, "poln=1", "_filt_neff_TM.dat"},
      {add_index_user, 2047, "poln=0", "_bandsep_TE.dat"},
      {add_index_user_kt_spon_emis_rate, 1901, "", "_serate_current.dat"},
      {add_index_user_kt_spon_emis_rate, 1902, "index=2", "_serate_power_2.dat"},
      {add_index_user_kt_spon_emis_rate, 1931, "fname=mon.dat comp=Ex", ""},
  };
  for (const Case& c : cases) {
    // The first three prefixes hold a blank, a single quote and a backslash with a blank; the last
    // needs no quoting and serves as the control.
    for (const std::string prefix : {"my run", "dir/it's", "a\\b c", "plain"}) {
      SCOPED_TRACE(std::to_string(c.code) + " " + prefix);
      const std::string text = describe(c.producer, c.code, prefix.c_str(), c.info);
      Descriptor d;
      std::string error;
      ASSERT_TRUE(parse_descriptor(text, d, error)) << error << "\n" << text;
      // Code 1931 takes its file name from the info, so the run prefix is looked for in the
      // prefix= word. In the other rows the prefix is the front part of fname.
      if (c.suffix.empty()) {
        EXPECT_EQ(d.prefix, prefix) << text;
        EXPECT_EQ(d.fname, "mon.dat");
      } else {
        EXPECT_EQ(d.fname, prefix + c.suffix) << text;
      }
      // A quoted value starts with =' whereas lists such as xnames=['k'] have a bracket in
      // between, so the search finds quoted names only.
      EXPECT_EQ(text.find("='") != std::string::npos, prefix != "plain")
          << "quoted only when needed";
      EXPECT_EQ(d.code, c.code);
      // The cols word follows fname, so a quoted name that swallowed the rest of the line would
      // leave it empty.
      EXPECT_FALSE(d.cols.empty());
    }
  }
}

TEST(QScoutDescriptor, OnlyCode2801) {
  EXPECT_EQ(describe(add_index_user_qscout, 2801, "scan", ""),
            "ft=2801 ext=_qvs.dat fname=scan_qvs.dat cols=[X,Y+] xnames=['modenum'] "
            "wnames=['&n_r','&n_i','Q_{decay}','Q_{FHA}','V','Q/V','&D&n','&DQ_{decay}',"
            "'&DQ_{FHA}'] header=[skip] ");
  EXPECT_EQ(describe(add_index_user_qscout, 2801, "scan", nullptr),
            describe(add_index_user_qscout, 2801, "scan", ""));
  char out[16] = "keep";
  // Unlike add_index_user, which writes an ft=-1 line for an unknown code, this producer leaves
  // the buffer as it was.
  add_index_user_qscout(2802, "scan", "", out, sizeof out);
  EXPECT_STREQ(out, "keep");
}

// Codes 1901 and 1903 have fixed file names, 1902 and 1904 add the index number from the info, and
// all four append the info unchanged. Codes 1931 and 1932 pick fname, comp and idcode out of the
// info instead, and put the run prefix last.
TEST(SerateDescriptors, EveryCodeToTheByte) {
  struct Case {
    int code;
    const char* info;
    const char* expected;
  };
  // For the index, blanks and '=' both separate words and the first index wins, so "index = -3
  // index=4" names file -3. A missing or unreadable number gives 0. For fname the last one wins,
  // so the closing "fname=" in the final row empties the name, and the unknown word other=1 is
  // dropped.
  const Case cases[] = {
      {1901, "",
       "ft=1901 ext=.dat fname=run1_serate_current.dat cols=[X,Y] xnames=['frequency'] "
       "wnames=['serate'] header=[] "},
      {1902, "set=unknown index=2",
       "ft=1902 ext=.dat fname=run1_serate_power_2.dat cols=[X,Y] xnames=['frequency'] "
       "wnames=['serate'] header=[] set=unknown index=2"},
      {1902, "index=5",
       "ft=1902 ext=.dat fname=run1_serate_power_5.dat cols=[X,Y] xnames=['frequency'] "
       "wnames=['serate'] header=[] index=5"},
      {1902, nullptr,
       "ft=1902 ext=.dat fname=run1_serate_power_0.dat cols=[X,Y] xnames=['frequency'] "
       "wnames=['serate'] header=[] "},
      {1903, "a=b",
       "ft=1903 ext=.dat fname=run1_serate_cwcurrent.dat cols=[X,Y+] xnames=['frequency'] "
       "wnames=['serate','del_serate'] header=[skip] a=b"},
      {1904, "set=unknown index=2",
       "ft=1904 ext=.dat fname=run1_serate_cwpower_2.dat cols=[X,Y+] xnames=['frequency'] "
       "wnames=['serate','del_serate'] header=[skip] set=unknown index=2"},
      {1904, "set=a index = -3 index=4",
       "ft=1904 ext=.dat fname=run1_serate_cwpower_-3.dat cols=[X,Y+] xnames=['frequency'] "
       "wnames=['serate','del_serate'] header=[skip] set=a index = -3 index=4"},
      {1904, "index=x7",
       "ft=1904 ext=.dat fname=run1_serate_cwpower_0.dat cols=[X,Y+] xnames=['frequency'] "
       "wnames=['serate','del_serate'] header=[skip] index=x7"},
      {1931, "fname=mon1.dat comp=Ex",
       "ft=1931 ext=.dat fname=mon1.dat cols=[Y+] xnames=['position'] "
       "wnames=[OUTPUT_FORMAT_NAMES] comp=Ex idcode=null header=[skip,data=XGRID:ZPOS:FORMAT] "
       "prefix=run1"},
      {1932, "",
       "ft=1932 ext=.dat fname= cols=[Y+] xnames=['position'] wnames=[OUTPUT_FORMAT_NAMES] "
       "comp= idcode=null header=[skip,data=XGRID:ZPOS:FORMAT] prefix=run1"},
      {1932, "  idcode=7\tfname=a fname=b\ncomp=Hy other=1 fname=",
       "ft=1932 ext=.dat fname= cols=[Y+] xnames=['position'] wnames=[OUTPUT_FORMAT_NAMES] "
       "comp=Hy idcode=7 header=[skip,data=XGRID:ZPOS:FORMAT] prefix=run1"},
  };
  for (const Case& c : cases) {
    // A null info needs a substitute here, since appending a null pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::to_string(c.code) + " " + (c.info ? c.info : "(null)"));
    EXPECT_EQ(describe(add_index_user_kt_spon_emis_rate, c.code, "run1", c.info), c.expected);
  }
}

TEST(SerateDescriptors, OtherCodesWriteNothingAndLongOnesAreCut) {
  // These are neighbours of the handled codes, plus one code each from the other two producers.
  for (int code : {1900, 1905, 1918, 1930, 1933, 2005, 2801}) {
    SCOPED_TRACE(code);
    char out[16] = "untouched";
    add_index_user_kt_spon_emis_rate(code, "run1", "index=1", out, sizeof out);
    EXPECT_STREQ(out, "untouched");
  }
  EXPECT_EQ(describe(add_index_user_kt_spon_emis_rate, 1901, "run1", "", 1), "");
  // Size 20 keeps 19 characters, which ends the text in the middle of the word fname.
  EXPECT_EQ(describe(add_index_user_kt_spon_emis_rate, 1904, "run1", "index=3", 20),
            "ft=1904 ext=.dat fn");
  EXPECT_EQ(describe(add_index_user_kt_spon_emis_rate, 1931, "run1", "fname=x", 12), "ft=1931 ext");
}

// Keys must match a whole word start in exact case, so xfname= and Comp= are ignored. The value is
// all that follows the first '=', which makes "idcode==2" give "=2". A missing idcode becomes the
// text null, while a missing fname or comp stays empty.
TEST(SerateDescriptors, PositionInfoFields) {
  struct Case {
    const char* info;
    const char* fname;
    const char* comp;
    const char* idcode;
  };
  const Case cases[] = {
      {nullptr, "", "", "null"},
      {"fname=a.dat comp=Ex idcode=m1", "a.dat", "Ex", "m1"},
      {"fname=a fname=b", "b", "", "null"},
      {"fname= comp=", "", "", "null"},
      {"xfname=a Comp=Ex idcode==2", "", "", "=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info ? c.info : "(null)");
    const PositionInfo p = parse_position_info(c.info);
    EXPECT_EQ(p.fname, c.fname);
    EXPECT_EQ(p.comp, c.comp);
    EXPECT_EQ(p.idcode, c.idcode);
  }
}

// Runs of separators count as one and those at the ends vanish. A text without tokens gives a list
// with one empty string, not an empty list, so code that reads the first element or counts tokens
// must allow for that.
TEST(Tokens, SplitAndStartsWith) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_tokens("", " \t\n"), V{""});
  EXPECT_EQ(split_tokens(" \t\n ", " \t\n"), V{""});
  EXPECT_EQ(split_tokens("  a\tb  ", " \t\n"), (V{"a", "b"}));
  EXPECT_EQ(split_tokens("set=unknown index=3", " ="), (V{"set", "unknown", "index", "3"}));
  EXPECT_EQ(split_tokens("a==b", " ="), (V{"a", "b"}));
  // The whole prefix must be present, in the same case; a text equal to the prefix counts as a
  // match.
  EXPECT_FALSE(starts_with("sepow", "sepow_"));
  EXPECT_TRUE(starts_with("sepow_", "sepow_"));
  EXPECT_TRUE(starts_with("sepow_3", "sepow_"));
  EXPECT_FALSE(starts_with("Sepow_3", "sepow_"));
}

}  // namespace
}  // namespace dibx
