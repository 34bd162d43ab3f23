/*
 * Keeps a design as its source text together with the resolved circuit made from it, and answers
 * questions about it by calling the library. Reading loads the circuit and at once saves the
 * process-wide context it leaves. Queries then run through detail::run_call with that context,
 * which takes the lock, makes the design current and turns library errors into exceptions. Writing
 * loads the text again unflattened instead of using the resolved circuit. Solver runs hold the
 * lock to prepare and to commit, but not while the solver works.
 */
#include "api/design.h"

#include <filesystem>
#include <utility>

#include "api/call.h"
#include "api/symbols.h"
#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "dataindex/index_families.h"
#include "design/reader.h"
#include "design/writer.h"
#include "export/gds_writer.h"
#include "export/layer_map.h"
#include "export/svg_render.h"
#include "fdtd/design_domain.h"
#include "fdtd/estimates.h"
#include "fdtd/launch.h"
#include "fdtd/run_estimate.h"
#include "fdtd/sim_params.h"
#include "geometry/component_props.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "geometry/outline.h"
#include "host/data_index.h"
#include "runtime/files.h"
#include "session/band_run.h"
#include "session/fdtd_run.h"

namespace dataindexbx {

namespace {

// The name a design given as text carries in the library: parse errors show it, and circuit
// references are looked up beside it, in `directory`.
constexpr char kTextName[] = "<text>";

// Directory "/a/b" gives "/a/b/<text>", so the parent of the name is the directory given; an empty
// directory gives the bare "<text>".
std::string text_name(const std::string& directory) {
  return directory.empty() ? kTextName : (std::filesystem::path(directory) / kTextName).string();
}

Box to_box(const dibx::Box& b) { return {b.xmin, b.xmax, b.zmin, b.zmax}; }
// Filled by position, so the member order of dibx::Box must stay xmin, xmax, zmin, zmax; a change
// there would compile and silently swap bounds.
dibx::Box from_box(const Box& b) { return {b[0], b[1], b[2], b[3]}; }

}  // namespace

// What a Design owns. `context` holds a raw pointer to the circuit that `design` owns, so the two
// must be replaced together. Moving a Design moves only the pointer to its State, which keeps
// these addresses and the references handed out by text() and its like valid.
struct Design::State {
  std::string path;  // the design file read, empty for a design given as text
  std::string text;
  Assignments assignments;
  std::string directory;
  dibx::CircuitPtr design;
  detail::DesignContext context;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // Freeing a design edits process-wide state (the map of design files, the layout and
  // geometry circuits that still name it), so it happens under the call lock like any call.
  ~State() {
    // A State whose read failed early has no circuit and skips the lock. The mutex is not
    // recursive, so a State holding a design must not be destroyed inside a call; read and
    // from_text create theirs outside run_call, whose lock is released before a failure unwinds to
    // here.
    if (!design) return;
    const std::lock_guard lock(detail::call_mutex());
    design.reset();
  }

  // The design resolved (flattened) or as written (`flatten` false) from its text, under the
  // name of its file or "<text>". A design read from a file is made once from the file (its
  // text kept: `text` is filled), ever after from that text: the file is read once.
  // Runs inside a call; the design read becomes the geometry circuit with its domain window.
  dibx::CircuitPtr load(bool flatten, bool from_file = false) {
    const std::string words = detail::assignment_words(assignments);
    const std::string name = path.empty() ? text_name(directory) : path;
    dibx::CircuitPtr circuit(
        from_file ? dibx::circuit_read_source(name.c_str(), nullptr, words, flatten, &text)
                  : dibx::circuit_read_source(name.c_str(), &text, words, flatten));
    // This reason reaches the caller only when the library reported no error of its own; otherwise
    // throw_failure uses the reported texts.
    if (!circuit) throw detail::CallFailed{"cannot read the design"};
    dibx::set_geometry_circuit(circuit.get());
    dibx::set_design_domain(*circuit);
    return circuit;
  }

  // Reads the design (see load) and keeps it with its context.
  void read(bool from_file) {
    design = load(true, from_file);
    // Must follow load within the same call: the domain window and switches in the library are
    // still this design's, and the next call may overwrite them.
    context = detail::context_of(design.get());
  }

  // Component `number`; throws Error for a number out of range.
  const dibx::Component& component(int number) const {
    // outline and probe call this before run_call, so a bad number throws without taking the lock
    // or setting up a context. Numbers start at 1.
    const dibx::Component* c = dibx::circuit_component(design.get(), number);
    if (!c) {
      throw Error("the design has no component " + std::to_string(number) + " (it has " +
                  std::to_string(design->component_count) + ")");
    }
    return *c;
  }
};

Design::Design(std::unique_ptr<State> state) : state_(std::move(state)) {}
// These are defaulted here, where State is complete, because unique_ptr needs the full type to
// destroy it. A moved-from Design has no State and must not be queried, only destroyed or assigned
// to.
Design::Design(Design&&) noexcept = default;
Design& Design::operator=(Design&&) noexcept = default;
Design::~Design() = default;

Design Design::read(const std::string& path, const Assignments& symbols, Messages* messages) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->assignments = symbols;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Fixed at read time, so a later change of working directory does not matter: "sub/a.ind" read
  // from "/w" gives "/w/sub". If no absolute path can be formed, the parent of the path as given
  // is used, here "sub".
  state->directory = (error ? std::filesystem::path(path) : absolute).parent_path().string();
  // No design exists yet, hence the null context; `true` makes a reported failure a DesignError,
  // which can carry file and line.
  detail::run_call(messages, nullptr, true, [&] {
    state->read(true);
    // run_call keeps the result in a std::optional, which cannot hold void, so work with nothing
    // to return gives back true.
    return true;
  });
  return Design(std::move(state));
}

Design Design::from_text(const std::string& text, const Assignments& symbols,
                         const std::string& directory, Messages* messages) {
  auto state = std::make_unique<State>();
  state->text = text;
  state->assignments = symbols;
  state->directory = directory;
  detail::run_call(messages, nullptr, true, [&] {
    // `path` is still empty and `text` already filled, so load parses the text under the name from
    // text_name.
    state->read(false);
    return true;
  });
  return Design(std::move(state));
}

const std::string& Design::text() const noexcept { return state_->text; }
const Assignments& Design::assignments() const noexcept { return state_->assignments; }
const std::string& Design::directory() const noexcept { return state_->directory; }

std::map<std::string, double> Design::symbols() const {
  return detail::run_call(nullptr, &state_->context, false,
                          [&] { return detail::symbol_values(*state_->design); });
}

double Design::evaluate(const std::string& expression, Messages* messages) const {
  return detail::run_call(messages, &state_->context, false,
                          [&] { return detail::evaluate_text(expression); });
}

int Design::size() const { return state_->design->component_count; }

std::vector<Component> Design::components() const {
  return detail::run_call(nullptr, &state_->context, false, [&] {
    std::vector<Component> out;
    const dibx::Circuit& d = *state_->design;
    out.reserve(static_cast<std::size_t>(d.component_count));
    // Component numbers run from 1 to component_count inclusive; the unchecked dereference below
    // depends on staying in that range.
    for (int n = 1; n <= d.component_count; ++n) {
      const dibx::Component& c = *dibx::circuit_component(&d, n);
      const char* type = dibx::component_type_name(c.type);
      const dibx::EndPoint& b = c.endpoints[dibx::kBegin];
      const dibx::EndPoint& e = c.endpoints[dibx::kEnd];
      dibx::Box box{};
      dibx::component_extent(c, 1, box);
      out.push_back({n,
                     type ? type : "unknown",
                     c.comp_name,
                     {b.x.value, b.y.value, b.z.value},
                     {e.x.value, e.y.value, e.z.value},
                     to_box(box),
                     c.mask_layer});
    }
    return out;
  });
}

Box Design::extent() const {
  return detail::run_call(nullptr, &state_->context, false, [&] {
    dibx::Box box{};
    dibx::circuit_extent(*state_->design, box);
    return to_box(box);
  });
}

namespace {

// The outline of `c` within `window` (copied: the library's buffers are reused).
Outline outline_in(const dibx::Component& c, const dibx::Box& window) {
  int count = 0;
  const dibx::PointXZ* points = nullptr;
  dibx::component_outline(c, window, count, points);
  Outline out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = {points[i].x, points[i].z};
  return out;
}

// `window`, or the design's extent when null (as `dataindexbx outline` draws).
dibx::Box window_or_extent(const dibx::Circuit& design, const Box* window) {
  dibx::Box box{};
  if (window) return from_box(*window);
  dibx::circuit_extent(design, box);
  return box;
}

}  // namespace

Outline Design::outline(int number, const Box* window, Messages* messages) const {
  const dibx::Component& c = state_->component(number);
  // The extent and the outline are both computed inside the lambda, so the shared library buffers
  // are read and copied before the lock is released.
  return detail::run_call(messages, &state_->context, false,
                          [&] { return outline_in(c, window_or_extent(*state_->design, window)); });
}

std::map<int, Outline> Design::outlines(const Box* window, Messages* messages) const {
  return detail::run_call(messages, &state_->context, false, [&] {
    const dibx::Circuit& d = *state_->design;
    const dibx::Box box = window_or_extent(d, window);
    std::map<int, Outline> out;
    for (int n = 1; n <= d.component_count; ++n) {
      Outline points = outline_in(*dibx::circuit_component(&d, n), box);
      // Components without points in the box are left out, so the keys can have gaps: of three
      // components with the second outside, keys 1 and 3 remain. Numbers rise through the loop,
      // which makes the end of the map the right hint for each insertion.
      if (!points.empty()) out.emplace_hint(out.end(), n, std::move(points));
    }
    return out;
  });
}

std::vector<ProbeRow> Design::probe(int number, const std::vector<double>& z,
                                    Messages* messages) const {
  const dibx::Component& c = state_->component(number);
  return detail::run_call(messages, &state_->context, false, [&] {
    std::vector<ProbeRow> rows;
    rows.reserve(z.size());
    for (const double at : z) {
      // Filled by position in the order of ProbeRow. Every member is a double, so swapping two
      // calls would compile and put values under the wrong names. Rows follow the order of `z`,
      // repeated values included.
      rows.push_back({at, dibx::component_x(c, at), dibx::component_y(c, at),
                      dibx::component_angle(c, at), dibx::component_width(c, at),
                      dibx::horizontal_width(c, at), dibx::perpendicular_width(c, at),
                      dibx::component_height(c, at), dibx::component_delta(c, at),
                      dibx::component_alpha(c, at)});
    }
    return rows;
  });
}

void Design::write(const std::string& path, Messages* messages) const {
  detail::run_call(messages, &state_->context, false, [&] {
    // The design as its text has it: circuit references, expressions and placements kept.
    const dibx::CircuitPtr written = state_->load(false);
    // `written` is freed when the lambda ends, still under the call lock that freeing a circuit
    // needs. The resolved design and its saved context stay as they were, and the next call
    // restores them.
    if (!dibx::circuit_write_file(written.get(), path.c_str())) {
      throw detail::CallFailed{"cannot write " + path};
    }
    return true;
  });
}

std::string Design::to_svg(const SvgOptions& options, Messages* messages) const {
  if (options.width < 200 || options.width > 20000) {
    throw Error("the width of a picture must lie from 200 to 20000 pixels");
  }
  // Asking for "less than" and negating it also refuses NaN bounds, which a test for "greater or
  // equal" would let through. An empty range fails too: xmin 1 and xmax 1 is refused.
  if (options.has_window &&
      !(options.window[0] < options.window[1] && options.window[2] < options.window[3])) {
    throw Error("a picture's window needs xmin < xmax and zmin < zmax");
  }
  dibx::RenderOptions render;
  render.has_window = options.has_window;
  render.window = from_box(options.window);
  render.width = options.width;
  render.stretch = options.stretch;
  render.setup = options.setup;
  if (std::string error;
      !options.layers.empty() && !dibx::parse_layer_map(options.layers, render.layers, error)) {
    throw Error("layer map: " + error);
  }
  std::size_t drawn = 0;
  std::string svg = detail::run_call(messages, &state_->context, false, [&] {
    return dibx::design_svg(*state_->design, render, &drawn);
  });
  // An empty picture is not a failure: the SVG is still returned, and this note follows the
  // library's own messages.
  if (drawn == 0 && messages) messages->push_back("the design draws nothing in the window");
  return svg;
}

std::string Design::to_gds(const GdsOptions& options, Messages* messages) const {
  // The negated comparisons refuse NaN as well as zero and negative values. The defaults pass,
  // since 1e-9 is not above 1e-6; exchanged, they fail.
  if (!(options.unit > 0) || !(options.precision > 0) || !(options.precision <= options.unit)) {
    throw Error("the unit and the precision must be positive, the precision not above the unit");
  }
  // The ratio needs its own check, because two values in range can have a quotient outside it:
  // precision 1e-70 over unit 1e70 is 1e-140. The test above has already ruled out division by
  // zero.
  if (!dibx::gds_real_fits(options.unit) || !dibx::gds_real_fits(options.precision) ||
      !dibx::gds_real_fits(options.precision / options.unit)) {
    throw Error("the unit and the precision must lie from about 1e-78 to 7e75");
  }
  if (!dibx::valid_gds_cell_name(options.cell)) {
    throw Error("a cell name has 1 to 32 letters, digits, _, ? or $");
  }
  return detail::run_call(messages, &state_->context, false, [&] {
    std::string bytes, error;
    const dibx::GdsOptions gds{options.unit, options.precision, options.cell};
    if (!dibx::design_gds(*state_->design, gds, bytes, error)) throw detail::CallFailed{error};
    return bytes;
  });
}

std::vector<std::pair<std::string, double>> Design::run_parameters(Messages* messages) const {
  return detail::run_call(messages, &state_->context, false, [&] {
    std::vector<dibx::NamedValue> values;
    std::string error;
    if (!dibx::run_estimate(*state_->design, values, error)) throw detail::CallFailed{error};
    std::vector<std::pair<std::string, double>> out;
    out.reserve(values.size());
    // `values` is local, so its names can be moved out; a vector of pairs keeps the library's
    // order, which a map would lose.
    for (dibx::NamedValue& v : values) out.emplace_back(std::move(v.name), v.value);
    return out;
  });
}

double Design::memory_mb(int nx, int ny, int nz, Messages* messages) const {
  if (nx < 0 || ny < 0 || nz < 0) throw Error("grid sizes must not be negative");
  return detail::run_call(messages, &state_->context, false, [&] {
    // As `dataindexbx estimate --memory NX NY NZ --tool 1`: the FDTD simulator (whatever tool
    // the design names), in the design's dimension.
    return dibx::get_required_memory(state_->design.get(), nx, ny, nz, 1, -1, 0, 1, 0);
  });
}

std::vector<std::complex<double>> Design::launch_field(const std::vector<double>& x, double z,
                                                       Messages* messages) const {
  return detail::run_call(messages, &state_->context, false, [&] {
    dibx::SimGrid grid{};
    // The empty reason makes throw_failure fall back to its general text when the library reported
    // no error.
    if (!dibx::read_sim_params(state_->design.get(), grid, nullptr)) throw detail::CallFailed{};
    // The launch takes 1-based arrays: x[1] ... x[nx].
    const std::size_t n = x.size();
    // One slot more than the points, with slot 0 unused: three points fill at[1] to at[3], and
    // field[1] to field[3] return as out[0] to out[2]. An empty `x` still gives arrays of one
    // element.
    std::vector<double> at(n + 1);
    for (std::size_t i = 0; i < n; ++i) at[i + 1] = x[i];
    std::vector<std::complex<double>> field(n + 1), out(n);
    dibx::launch_field_2d(static_cast<int>(n), at.data(), field.data(), z);
    for (std::size_t i = 0; i < n; ++i) out[i] = field[i + 1];
    return out;
  });
}

int Design::build_index(const std::string& prefix, const std::string& family,
                        Messages* messages) const {
  return detail::run_call(messages, &state_->context, false, [&] {
    const std::string name = family.empty() ? dibx::design_family(*state_->design) : family;
    const dibx::IndexFamily* f = dibx::find_index_family(name);
    if (!f) {
      throw Error(family.empty() ? "the design's symbols name no result family; give one"
                                 : "unknown result family '" + family + "'");
    }
    // Remembered so that an earlier call's report is not taken for this one's: serial 4 before and
    // 4 after means nothing was written. The comparison holds because calls are serialised, so no
    // other API call can write in between.
    const unsigned long writes_before = dataindex::last_write().serial;
    f->build(state_->design.get(), prefix.c_str());
    // The index is written when the builder ends it: this call's write must have landed.
    const dataindex::WriteReport written = dataindex::last_write();
    if (written.serial == writes_before) {
      throw detail::CallFailed{"no index was written for " + prefix};
    }
    // A new serial shows only that a write took place; whether it succeeded is a separate flag
    // with its own error text.
    if (!written.ok) throw detail::CallFailed{written.error};
    return static_cast<int>(written.entries);
  });
}

namespace {

// A solver run in its three steps: prepare and commit under the call lock, the solver outside
// it (it touches no library state). Returns the run's report.
template <class Run, class Report, class RunOptions, class Options>
Report solver_run(dibx::Circuit& design, detail::DesignContext& context, Messages* messages,
                  const std::string& prefix, const Options& options) {
  // Copied field by field, so one template serves both BandOptions and FdtdOptions; an option
  // added to either must also be copied here to reach the run.
  RunOptions o;
  o.resolution = options.resolution;
  o.python = options.python;
  o.engine = options.engine;
  o.progress = options.progress;
  // Carries what prepare worked out through solve to commit, so the same object must live through
  // all three steps.
  Run run;
  detail::run_call(messages, &context, false, [&] {
    // Each step returns an empty string for success and an error text otherwise.
    if (std::string e = run.prepare(design, prefix, o); !e.empty()) throw detail::CallFailed{e};
    return true;
  });
  // Outside run_call nothing is captured, so the solver's text is thrown directly. Messages from
  // prepare have already been appended by then, even when the solver fails.
  if (std::string e = run.solve(); !e.empty()) throw Error(e);
  // Takes the lock again and restores the design's context, since other calls may have changed the
  // library's state during the solve. A failed solve never gets here, so commit sees finished runs
  // only.
  return detail::run_call(messages, &context, false, [&] {
    Report report;
    if (std::string e = run.commit(design, report); !e.empty()) throw detail::CallFailed{e};
    return report;
  });
}

}  // namespace

BandRunResult Design::bands(const std::string& prefix, const BandOptions& options,
                            Messages* messages) const {
  const auto report = solver_run<dibx::BandRun, dibx::BandRunReport, dibx::BandRunOptions>(
      *state_->design, state_->context, messages, prefix, options);
  // Built by position with the gaps left empty; the loop then converts each library gap to the
  // public type.
  BandRunResult result{report.files, {}, report.index_path, report.frequency_unit};
  for (const dibx::BandGap& g : report.gaps)
    result.gaps.push_back({g.polarization, g.parity, g.low_band, g.low, g.high, g.ratio});
  return result;
}

FdtdRunResult Design::fdtd(const std::string& prefix, const FdtdOptions& options,
                           Messages* messages) const {
  // The circuit is passed as mutable although this method is const, because unique_ptr does not
  // pass constness on to the State. The three run types are named since the compiler cannot deduce
  // them; the options type is deduced.
  const auto report = solver_run<dibx::FdtdRun, dibx::FdtdRunReport, dibx::FdtdRunOptions>(
      *state_->design, state_->context, messages, prefix, options);
  return FdtdRunResult{report.files, report.index_path, report.cell};
}

}  // namespace dataindexbx
