/*
 * Exercises the functions the plug-in exports, both linked directly and looked up by name in the
 * loaded library. The builders are checked through their recorded calls and the index files they
 * write, the producers through the text they put in a caller's buffer. Other tests cover what a
 * host may run into: an exception inside a builder, a missing design, null strings and a buffer
 * too short for the text.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "dataindex/dataindexbx.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::IndexRecorder;
using test::TempDir;
using Calls = std::vector<std::string>;

// This builder needs no design. Its entry has null info, which is written as \N and so differs
// from an empty string.
TEST(QScoutIndex, OneEntryWithNullInfoAndNoDesign) {
  TempDir dir;
  IndexRecorder recorder;
  CreateDataIndexUser_QScout(nullptr, dir.file("scan").c_str());
  EXPECT_EQ(recorder.calls, (Calls{"new", "prefix " + dir.file("scan"), "entry 2801 \\N", "end"}));
  EXPECT_EQ(test::read_file(dir.file("scan.dataindex")),
            "dataindex 1\nprefix\t" + dir.file("scan") + "\n2801\t\\N\n");
}

// An index without entries still gets its file, holding the version line and the prefix.
TEST(GreenIndex, BoundToThePrefixWithoutEntries) {
  TempDir dir;
  IndexRecorder recorder;
  CreateDataIndexUser_KTGreen(nullptr, dir.file("g").c_str());
  EXPECT_EQ(recorder.calls, (Calls{"new", "prefix " + dir.file("g"), "end"}));
  EXPECT_EQ(test::read_file(dir.file("g.dataindex")),
            "dataindex 1\nprefix\t" + dir.file("g") + "\n");
}

// A C++ exception must not travel into the host. The builder catches it, logs the function name
// with the message, and still ends the index.
TEST(Exports, NoExceptionEscapesAndTheIndexIsEndedOnEveryWayOut) {
  TempDir dir;
  IndexRecorder recorder;
  // Takes over from the recorder's own observer: it notes just the number of each event and throws
  // at the first entry, as a failing write would.
  dataindex::set_observer([&](const dataindex::Event& e) {
    recorder.calls.push_back(std::to_string(e.kind));
    if (e.kind == dataindex::Event::kAddEntry) throw std::runtime_error("disk full");
  });
  CircuitPtr design = test::make_design({});
  CreateDataIndexUser(design.get(), dir.file("run").c_str());
  // construct, prefix, the failing first entry, then the index is still destroyed.
  EXPECT_EQ(recorder.calls, (Calls{"0", "1", "2", "3"}));
  EXPECT_NE(test::read_file(dir.log_path()).find("CreateDataIndexUser failed: disk full"),
            std::string::npos);
}

// The plug-in as a host sees it: loaded by path, its exports found by their plain names.
TEST(Plugin, HostFindsAllSevenExportsByName) {
  TempDir dir;
  // RTLD_NOW makes an unresolved symbol fail here rather than at some later call. RTLD_LOCAL keeps
  // the library's names out of the lookup for others, so the exports have to be found through this
  // handle.
  void* lib = dlopen(DIBX_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const char* names[] = {"CreateDataIndexUser",
                         "CreateDataIndexUser_QScout",
                         "CreateDataIndexUser_KTSponEmisRate",
                         "CreateDataIndexUser_KTGreen",
                         "add_index_user",
                         "add_index_user_qscout",
                         "add_index_user_kt_spon_emis_rate"};
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // An internal function under its mangled C++ name must not be visible; only the plain names are
  // the interface.
  EXPECT_EQ(dlsym(lib, "_ZN4dibx16build_band_indexEPNS_7CircuitEPKc"), nullptr);

  using Builder = void (*)(void*, const char*);
  using Producer = void (*)(int, const char*, const char*, char*, int);
  // A host design that fills only the symbol count and the entry array.
  struct HostDesign {
    // The count followed by the array pointer has to match how the plug-in lays out the start of a
    // design. Nothing after these two fields exists here, so the builder must not read further.
    std::int32_t symbol_count;
    SymbolEntry* symbols;
  };
  SymbolEntry entries[3] = {};
  std::snprintf(entries[0].name, sizeof entries[0].name, "pbg_measure_neff");
  entries[0].value = 1;
  std::snprintf(entries[1].name, sizeof entries[1].name, "pbg_polarization");
  entries[1].value = 1;
  HostDesign host{2, entries};
  const std::string prefix = dir.file("run");
  reinterpret_cast<Builder>(dlsym(lib, "CreateDataIndexUser"))(&host, prefix.c_str());
  reinterpret_cast<Builder>(dlsym(lib, "CreateDataIndexUser_QScout"))(nullptr,
                                                                      dir.file("q").c_str());
  reinterpret_cast<Builder>(dlsym(lib, "CreateDataIndexUser_KTGreen"))(nullptr,
                                                                       dir.file("g").c_str());
  // pbg_polarization=1 gives poln=1 in the entries, and pbg_measure_neff adds 2005 after the
  // eigenvalue file.
  EXPECT_EQ(test::read_file(dir.file("run.dataindex")),
            "dataindex 1\nprefix\t" + prefix +
                "\n2002\tnum_cols=7 poln=2\n2047\tpoln=1\n2003\tnum_cols=8 num_rows=1 poln=1\n"
                "2005\tnum_cols=8 num_rows=1 poln=1\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("q.dataindex")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("g.dataindex")));

  char out[256] = "";
  // The file name is put together from the prefix, the measurement and the polarization: run1,
  // _neff and, for poln=1, _TM.
  reinterpret_cast<Producer>(dlsym(lib, "add_index_user"))(2005, "run1", "poln=1", out, sizeof out);
  EXPECT_STREQ(out,
               "ft=2005 ext=.dat fname=run1_neff_TM.dat cols=[X,Y+] xnames=['k'] "
               "wnames=['n_{eff}'] header=[skip] poln=1");
  // A size of 20 leaves room for 19 characters and the terminating zero, so the text is cut in the
  // middle of ".dat".
  reinterpret_cast<Producer>(dlsym(lib, "add_index_user_qscout"))(2801, "s", nullptr, out, 20);
  EXPECT_STREQ(out, "ft=2801 ext=_qvs.da");
  // Comes last, because the function addresses taken from the library are invalid once it is
  // unloaded.
  dlclose(lib);
}

}  // namespace
}  // namespace dibx

namespace dibx {
namespace {

// A host may hand in no design at all: every builder still ends its index, with the entries
// that the defaults give.
TEST(Exports, NullDesignReadsAsADesignWithoutSymbols) {
  TempDir dir;
  IndexRecorder recorder;
  CreateDataIndexUser(nullptr, dir.file("b").c_str());
  CreateDataIndexUser_KTSponEmisRate(nullptr, dir.file("s").c_str());
  EXPECT_EQ(recorder.calls, (Calls{"new", "prefix " + dir.file("b"), "entry 2002 num_cols=7 poln=2",
                                   "entry 2047 poln=0", "entry 2003 num_cols=8 num_rows=1 poln=0",
                                   "end", "new", "prefix " + dir.file("s"), "entry 1903 ", "end"}));
  // The buffer starts with text so that a producer that wrote nothing would be noticed. Null
  // prefix and info read as empty, a missing poln gives the _TE name, and the text is cut to 63
  // characters plus the terminating zero.
  char out[64] = "keep";
  add_index_user(2005, nullptr, nullptr, out, sizeof out);
  EXPECT_STREQ(out, "ft=2005 ext=.dat fname=_neff_TE.dat cols=[X,Y+] xnames=['k'] wn");
  add_index_user_kt_spon_emis_rate(1931, nullptr, nullptr, out, sizeof out);
  EXPECT_STREQ(out, "ft=1931 ext=.dat fname= cols=[Y+] xnames=['position'] wnames=[O");
}

}  // namespace
}  // namespace dibx
