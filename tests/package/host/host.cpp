// A host built against the installed package that calls every installed declaration: the
// public C++ API, the plug-in's seven exports with the design record, and the host index.
#include <cstdio>
#include <string>

#include "api/dataindexbx_api.h"
#include "circuit/design_record.h"
#include "dataindex/dataindexbx.h"
#include "host/data_index.h"

namespace dx = dataindexbx;

namespace {

// A straight guide with the symbols a run of it needs.
constexpr const char* kDesign =
    "alpha = 0\nbackground_index = 1.5\ndelta = 0.01\nfree_space_wavelength = 1.55\n"
    "height = 1\nwidth = 2\n\nsegment 1\n\tbegin.x = 0\n\tbegin.z = 0\n\tbegin.width = width\n"
    "\tend.x = 0\n\tend.z = 100\n\tend.width = width\nend segment\n";

// Counts the checks that did not hold. A failed check prints its label and lets the run go on, so
// one run can report several failures; main turns a non-zero count into exit status 1.
int failures = 0;
void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

// The public C++ API, every call once.
void use_api(const std::string& prefix) {
  check(!dx::version().empty(), "version");
  check(dx::evaluate("2*a", {{"a", 1.5}}) == 3.0, "evaluate");
  dx::Messages messages;
  // Width is bound three times: 2 in the design's own text, 3 by the numeric binding here and 4 by
  // the expression string given to read. The last one wins, so the checks below expect 4, and
  // width/2 gives 2.
  dx::Design text = dx::Design::from_text(kDesign, {{"width", 3.0}}, {}, &messages);
  text.write(prefix + ".ind");
  dx::Design d = dx::Design::read(prefix + ".ind", {{"width", "4"}});
  // Exercises move construction and then move assignment. The value taken from text is replaced by
  // that of d, so the checks see the design read back from the file; text and d are not used
  // again.
  dx::Design moved(std::move(text));
  moved = std::move(d);
  const dx::Design& x = moved;
  check(!x.text().empty() && x.assignments().size() == 1 && !x.directory().empty(), "origin");
  check(x.symbols().at("width") == 4 && x.evaluate("width/2") == 2, "symbols");
  check(x.size() == 1 && x.components().at(0).type == "segment", "components");
  const dx::Box e = x.extent();
  // The guide is centred on x = 0, so a width of 4 puts its edges at -2 and 2. The text's own
  // width of 2 would have given -1 and 1.
  check(e[0] == -2 && e[1] == 2, "extent");
  // Outlines and probes name a component by its number, starting at 1, while the components vector
  // above is indexed from 0. Both mean the single segment.
  check(x.outline(1).size() > 3 && x.outlines(&e).size() == 1, "outlines");
  check(x.probe(1, {10.0}).at(0).width == 4, "probe");
  check(x.to_svg().find("<svg") != std::string::npos, "svg");
  check(x.to_gds().size() > 100, "gds");
  check(!x.run_parameters().empty() && x.memory_mb(10, 1, 10) > 0, "estimates");
  check(x.launch_field({0.0, 1.0}).size() == 2, "launch");
  check(x.build_index(prefix + "-band", "qscout") == 1, "index");
  const dx::IndexEntry entry = dx::describe(prefix + "-band").at(0);
  check(entry.code == 2801, "describe");
  try {
    dx::read_result(entry);  // the run wrote no file
    check(false, "read_result of a missing file");
  } catch (const dx::Error& error) {
    check(std::string(error.what()).find(entry.fname) != std::string::npos, "read_result");
  }
  try {
    const dx::BandRunResult bands = x.bands(prefix + "-bands", dx::BandOptions{});
    check(bands.files.empty(), "bands of a design without a lattice");
  } catch (const dx::Error& error) {  // a straight guide is no crystal: refused before a run
    check(std::string(error.what()).find("pbg_lattice_a") != std::string::npos, "bands");
  }
  try {
    dx::Design::from_text("segment 1\n\tbogus = 1\nend segment\n");
    check(false, "design error");
  } catch (const dx::DesignError& error) {
    check(error.line() == 2 && error.file() == "<text>", "design error line");
  }
  std::printf("API %s: %zu components, extent %g %g %g %g\n", dx::version().c_str(),
              x.components().size(), e[0], e[1], e[2], e[3]);
}

// The host index, every declaration once.
void use_index(const std::string& prefix) {
  int events = 0;
  dataindex::set_observer([&events](const dataindex::Event&) { ++events; });
  {
    // The inner scope destroys the index while the observer is still set, so events sent up to its
    // end are counted. The observer holds a reference to the local counter and is cleared before
    // that counter goes away.
    DataIndex own;
    own.set_prefix((prefix + "-own").c_str());
    own.add_entry(1, "host");
    own.add_entry_printf(2, "n=%d", 2);
  }
  dataindex::set_observer({});
  check(events == 5 && dataindex::last_write().ok, "host index");
  dataindex::IndexFile index;
  std::string error;
  check(dataindex::read_index_file(dataindex::index_path(prefix + "-own"), index, error),
        error.c_str());
  dataindex::IndexFile parsed;
  // Formats the index just read and parses it again; the two entries added above, codes 1 and 2,
  // must survive the round trip.
  check(dataindex::parse_index(dataindex::format_index(index), "own", parsed, error) &&
            parsed.entries.size() == 2,
        "parse index");
  check(dataindex::write_file_atomically(prefix + "-copy.dataindex",
                                         dataindex::format_index(parsed), error),
        "write index");
}

// The seven exports.
void use_exports(const std::string& prefix) {
  dibx::Circuit design{};  // a host's design: an empty symbol table
  CreateDataIndexUser(&design, (prefix + "-b").c_str());
  CreateDataIndexUser_KTSponEmisRate(&design, (prefix + "-s").c_str());
  CreateDataIndexUser_KTGreen(nullptr, (prefix + "-g").c_str());
  CreateDataIndexUser_QScout(nullptr, prefix.c_str());
  // Starts as an empty string, so a first character other than the terminator shows that the
  // export wrote a descriptor.
  char descriptor[256] = "";
  add_index_user_qscout(2801, prefix.c_str(), nullptr, descriptor, sizeof descriptor);
  std::printf("descriptor %s\n", descriptor);
  char other[256] = "";
  add_index_user(2002, prefix.c_str(), "poln=0", other, sizeof other);
  check(other[0] != '\0', "add_index_user");
  add_index_user_kt_spon_emis_rate(1901, prefix.c_str(), nullptr, other, sizeof other);
  check(other[0] != '\0' && descriptor[0] != '\0', "descriptors");
  std::printf("component record %zu bytes\n", sizeof(dibx::Component));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: host PREFIX\n");
    return 2;
  }
  const std::string prefix = argv[1];
  try {
    // The three parts share one prefix but add their own suffixes, such as -b, -own and -band, to
    // keep their outputs apart. A dx::Error that escapes one part skips the rest and gives status
    // 1; a wrong argument count gives 2.
    use_exports(prefix);
    use_index(prefix);
    use_api(prefix);
  } catch (const dx::Error& error) {
    std::printf("FAILED: %s\n", error.what());
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
