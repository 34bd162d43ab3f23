/*
 * Starts a Python engine on a run.json inside a work folder, under a time limit, and moves checked
 * results to the caller's paths. Structure outlines and the descriptors recorded for a prefix are
 * gathered from the design; commit_results holds the engine's files against such descriptors and
 * builds the index for the prefix last. Failures travel as text, and an empty string means
 * success. The work folder has to last until the commit has read the results from it, since its
 * destructor deletes everything inside.
 */
#include "session/solver_run.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "dataindex/describe_entry.h"
#include "dataindex/index_families.h"
#include "host/data_index.h"
#include "host/index_file.h"
#include "runtime/error.h"
#include "runtime/file_io.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"
#include "runtime/paths.h"
#include "runtime/process.h"

#ifndef DIBX_INSTALLED_ENGINES
#define DIBX_INSTALLED_ENGINES ""
#endif

namespace dibx {
namespace {

// The error_code overload makes a missing or unreadable path come back as false instead of an
// exception.
bool is_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string find_python(const EngineLaunch& launch) {
  if (!launch.python.empty()) return launch.python;
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("DATAINDEXBX_PYTHON"); env && *env) return env;
  if (is_file("/usr/bin/python3")) return "/usr/bin/python3";
  return "python3";
}

// An engine named in `launch` is returned untested, while the other places must hold the file. A
// DATAINDEXBX_ENGINES folder without it therefore falls through to the next candidate.
std::string find_engine(const EngineLaunch& launch) {
  if (!launch.engine.empty()) return launch.engine;
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("DATAINDEXBX_ENGINES"); env && *env)
    candidates.push_back(std::string(env) + "/" + launch.file);
  // The folder name is appended directly, so program_directory() has to end in a slash.
  candidates.push_back(program_directory() + "engines/" + launch.file);  // build tree
  candidates.push_back(program_directory() + "../libexec/dataindexbx/engines/" +
                       launch.file);  // installed
  if (*DIBX_INSTALLED_ENGINES)
    candidates.push_back(std::string(DIBX_INSTALLED_ENGINES) + "/" + launch.file);
  for (const std::string& c : candidates) {
    if (is_file(c)) return c;
  }
  return {};
}

}  // namespace

WorkFolder::WorkFolder(std::string_view tag) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/dataindexbx-" + std::string(tag) + "-XXXXXX";
  // mkdtemp writes the unique name over the six X's in place, so the pattern must be writable and
  // end with them. On failure path_ stays empty.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Errors go to `ignored`, because an exception leaving a destructor would end the program.
  std::filesystem::remove_all(path_, ignored);
}

// The caller must have written run.json into `work` beforehand; only its path is handed to the
// engine.
std::string run_engine(const EngineLaunch& launch, const std::string& work) {
  const std::string python = find_python(launch);
  const std::string engine = find_engine(launch);
  if (engine.empty())
    return "the " + launch.what + " engine (engines/" + launch.file +
           ") was not found beside this program; set DATAINDEXBX_ENGINES to its folder";
  const std::string spec = work + "/run.json";
  // in_quotes adds quotes without escaping, so a quote inside a path would end its argument early
  // and split the command.
  for (const std::string* part : {&python, &engine, &spec}) {
    if (part->find('"') != std::string::npos) return "a path holds a double quote: " + *part;
  }
  const std::string command = in_quotes(python) + " " + in_quotes(engine) + " " + in_quotes(spec);
  const int seconds = capacity_limits().max_solver_seconds;
  // Negative means not started, positive means stopped at the time limit. Only zero leaves an exit
  // status for last_process to give.
  const int started = spawn_waiting_at_most(command.c_str(), kSpawnWait, seconds);
  if (started < 0) return "could not start " + python + " (set DATAINDEXBX_PYTHON)";
  if (started > 0)
    return "the " + launch.what + " solver ran longer than " + std::to_string(seconds) +
           " s (MAX_SOLVER_SECONDS) and was stopped";
  const int code = last_process();
  if (code == 0) return {};
  std::string said;
  // The read status is dropped on purpose: without a usable error.txt `said` stays empty and the
  // exit status is reported instead.
  read_input_file((work + "/error.txt").c_str(), kMiB, said);
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  if (said.empty())
    said = "the " + launch.what + " solver ended with status " + std::to_string(code);
  return said;
}

// Other bytes than quotes, backslashes and control characters go as they are (the engine
// reads them back with the same bytes).
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass the control character
    // test below; the unsigned value 195 does not.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// JSON has no NaN or infinity, hence null; 17 significant digits are enough to restore the same
// double.
std::string json_number(double v) { return std::isfinite(v) ? format_number(v, 17) : "null"; }

std::string structure_shapes(Circuit& design, const Box& window, double background,
                             std::string_view run, std::vector<StructureShape>& out) {
  std::vector<LayoutShape> shapes;
  // A failure trapped while the outlines are collected becomes the message below instead of
  // leaving this function.
  if (!run_trapped(
          [&] {
            shapes = collect_shapes(design, window);
            return true;
          },
          false)) {
    return "the structure's outlines could not be made";
  }
  for (LayoutShape& shape : shapes) {
    // Fewer than three points enclose no area.
    if (is_marker_shape(shape.type) || shape.points.size() < 3) continue;
    const Component* c = circuit_component(&design, shape.number);
    if (!c) continue;
    const std::string name = "component " + std::to_string(shape.number);
    if (c->endpoints[0].mat_index > 0 || c->endpoints[0].mat_name[0])
      return name + " is made of material " + in_quotes(c->endpoints[0].mat_name) + ": " +
             std::string(run) + " takes index differences (delta) only";
    const double delta = c->endpoints[0].delta.value;
    // Only the first endpoint's delta is used for the whole component, so a second one may differ
    // by rounding alone.
    if (c->endpoint_count > 1 && std::abs(c->endpoints[1].delta.value - delta) > 1e-12)
      return name + ": its delta changes along it; " + std::string(run) + " takes constant indices";
    // With a run background of 1.45 and a delta of 0.5 the index is 1.95; a component background
    // of 3.0 would make it 3.5. A delta of -1.5 on 1.45 gives -0.05 and is refused below.
    const double n =
        (is_not_given(c->background_index.value) ? background : c->background_index.value) + delta;
    if (!std::isfinite(n) || !(n > 0))
      return name + ": its index " + format_number(n) + " is not positive";
    out.push_back({shape.number, n, c, std::move(shape.points)});
  }
  return {};
}

// The builder writes its index into the work folder, but the entries are described for `prefix`,
// so the descriptors carry the caller's names while the caller's index stays untouched. `family`
// must be a known name, since the lookup result is dereferenced at once. After a failure `entries`
// may be partly filled.
std::string recorded_entries(Circuit& design, const char* family, const std::string& prefix,
                             const std::string& work, std::vector<RecordedEntry>& entries) {
  const std::string scratch = work + "/index";
  find_index_family(family)->build(&design, scratch.c_str());
  dataindex::IndexFile index;
  std::string error;
  if (!dataindex::read_index_file(dataindex::index_path(scratch), index, error)) return error;
  for (const dataindex::Entry& entry : index.entries) {
    RecordedEntry& e = entries.emplace_back();
    e.code = entry.code;
    const std::string text =
        describe_entry(entry.code, prefix, entry.has_info ? entry.info.c_str() : nullptr);
    if (!parse_descriptor(text, e.descriptor, error))
      return "descriptor of code " + std::to_string(entry.code) + ": " + error;
  }
  return {};
}

std::string commit_results(Circuit& design, const char* family, const std::string& prefix,
                           const std::vector<ResultFile>& files, std::string_view what,
                           std::vector<std::string>& written, std::string& index_path,
                           const std::function<void(std::size_t, const ResultTable&)>& inspect) {
  written.clear();
  index_path.clear();
  // Every file is read back through its descriptor before any reaches the caller's folder.
  std::vector<std::string> texts;
  std::string error;
  // The first pass only reads. If the second of three files fails, none is replaced, though
  // `inspect` has already seen the first table.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ResultFile& f = files[i];
    ResultTable table;
    if (!read_result(*f.descriptor, f.work_path, table, error))
      return "the " + std::string(what) + " solver's " + f.descriptor->fname +
             " does not read as its descriptor says: " + error;
    // The raw bytes are kept beside the parsed table, so the caller receives the engine's text and
    // not a reformatted one; texts[i] belongs to files[i].
    std::string& text = texts.emplace_back();
    if (const InputStatus s = read_input_file(f.work_path.c_str(), kResultFileCap, text); !s.ok())
      return f.work_path + ": " + s.reason();
    if (inspect) inspect(i, table);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].descriptor->fname;
    // A failure here leaves the earlier files replaced and listed in `written`, and the index is
    // not rebuilt.
    if (!replace_file_atomically(path, texts[i], &error)) return error;
    written.push_back(path);
  }
  // last_write() may still describe an earlier index. If the serial is 7 before and after the
  // build, nothing was written; only a changed serial makes the report this build's own.
  const unsigned long writes_before = dataindex::last_write().serial;
  find_index_family(family)->build(&design, prefix.c_str());
  const dataindex::WriteReport report = dataindex::last_write();
  if (report.serial == writes_before) return "no index was written for " + prefix;
  if (!report.ok) return report.error;
  index_path = report.path;
  return {};
}

}  // namespace dibx
