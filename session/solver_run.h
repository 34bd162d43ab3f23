// What every solver run shares: a private work folder, the engine started as a child program,
// the files an index builder records, and the commitment that reads each result back through
// its descriptor before anything replaces the caller's files.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/circuit.h"
#include "export/layout_shapes.h"
#include "results/descriptor.h"
#include "results/result_file.h"

namespace dibx {

// A private folder for one run's work files ($TMPDIR or /tmp, "dataindexbx-<tag>-XXXXXX"),
// removed with everything in it. path() is empty when none could be made.
class WorkFolder {
 public:
  explicit WorkFolder(std::string_view tag);
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

// How the engine program is found and started.
struct EngineLaunch {
  // The interpreter; empty: $DATAINDEXBX_PYTHON, else /usr/bin/python3 when it exists, else
  // python3 on PATH.
  std::string python;
  // The engine program; empty: $DATAINDEXBX_ENGINES/<file>, else engines/<file> beside this
  // program (a build tree), else ../libexec/dataindexbx/engines/<file> from it (an installed
  // tree), else the one installed with the library.
  std::string engine;
  std::string file;  // "bands.py", "fdtd.py"
  std::string what;  // "band", "FDTD": names the engine and the solver in messages
};

// Runs `launch`'s engine on <work>/run.json within MAX_SOLVER_SECONDS. An empty text, or what
// went wrong: the engine's own reason from <work>/error.txt when it wrote one.
std::string run_engine(const EngineLaunch& launch, const std::string& work);

// JSON text of a string (quotes, backslashes and control characters escaped) and of a number
// (17 digits; null when not finite).
std::string json_string(std::string_view text);
std::string json_number(double v);

// One structure component inside a run's window: its outline (the last point repeats the
// first) and its refractive index, the background (its own background_index, else the run's)
// plus its delta.
struct StructureShape {
  int number = 0;
  double index = 1;
  const Component* component = nullptr;
  std::vector<PointXZ> points;
};

// The outlines of the structure components meeting `window` (time monitors and other markers
// left out), in component order; an empty text, or why a component cannot be part of `run`
// (which names the run in the message: "the band cell"): a material instead of a delta, a
// delta changing along it, an index that is not positive.
std::string structure_shapes(Circuit& design, const Box& window, double background,
                             std::string_view run, std::vector<StructureShape>& shapes);

// One entry an index builder records: its code and descriptor.
struct RecordedEntry {
  int code = 0;
  Descriptor descriptor;
};

// The entries the index family `family` records for `prefix`, from the library's own builder
// run into <work>/index and described for `prefix`; an empty text or the reason.
std::string recorded_entries(Circuit& design, const char* family, const std::string& prefix,
                             const std::string& work, std::vector<RecordedEntry>& entries);

// A result the engine wrote into the work folder, and where it goes (descriptor.fname).
struct ResultFile {
  const Descriptor* descriptor;
  std::string work_path;
};

// Reads every file back through its descriptor (handing each table to `inspect` when given),
// and only then replaces each descriptor's fname atomically, in order; then builds the index of
// `family` for `prefix`. `what` names the solver in messages. An empty text or the reason;
// `written` lists the files replaced and `index_path` the index.
std::string commit_results(
    Circuit& design, const char* family, const std::string& prefix,
    const std::vector<ResultFile>& files, std::string_view what, std::vector<std::string>& written,
    std::string& index_path,
    const std::function<void(std::size_t, const ResultTable&)>& inspect = {});

}  // namespace dibx
