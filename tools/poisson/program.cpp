/*
 * Turns a command line into one complete solver run: options are parsed, the layer and source
 * files read, the grid window fixed, up to two field problems solved, and their index changes
 * summed into one array and written. Errors travel as a false result plus a message string until
 * run_program prints the message and picks the exit code. The input readers share one word-based
 * record parser, and the grid writers one formatter that either streams in chunks or builds a
 * single string. The order in run_program matters: the old result goes before any input is read,
 * and the new one is written last.
 */
#include "tools/poisson/program.h"

#include <charconv>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "runtime/file_io.h"
#include "runtime/numbers.h"

namespace dibx::poisson {
namespace {

constexpr std::size_t kInputCap = 16 * kMiB;

// Accepts only text that is an integer from end to end: "12" passes, while "", "+12", " 12", "12x"
// and a number too large for int fail. A rejected text may still have changed `out` ("12x" leaves
// 12 there), so callers must test the result before relying on the value.
bool parse_int_text(std::string_view text, int& out) {
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), last, out);
  return !text.empty() && ec == std::errc() && ptr == last;
}

// "A,B" with two numbers.
bool parse_pair(std::string_view text, double& a, double& b) {
  // The first comma splits the text, so either side may be of any length; without a comma neither
  // output is touched.
  const std::size_t comma = text.find(',');
  return comma != std::string_view::npos && parse_decimal(text.substr(0, comma), a) &&
         parse_decimal(text.substr(comma + 1), b);
}

// The shortest text that reads back as `value`.
void append_number(std::string& out, double value) {
  // The longest shortest-form double, such as -2.2250738585072014e-308, has 24 characters, so 32
  // bytes cannot run out and the error code needs no test.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Blank-separated words of a whole file.
std::vector<std::string_view> words(std::string_view text) {
  // The returned views point into `text`, which must stay alive and unchanged while they are used.
  // Line breaks count as blanks like any other, so the line layout of an input file carries no
  // meaning.
  std::vector<std::string_view> out;
  std::size_t p = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (p < text.size()) {
    while (p < text.size() && blank(text[p])) ++p;
    const std::size_t start = p;
    while (p < text.size() && !blank(text[p])) ++p;
    // Trailing blanks end the scan with start equal to p; the test keeps that from adding an empty
    // word.
    if (p > start) out.push_back(text.substr(start, p - start));
  }
  return out;
}

// Reads a file of "<header> <count>" followed by count records of `fields` words; each record
// is handed to `take`, which answers false for a bad record.
template <class Take>
bool read_records(const std::string& name, std::string_view header, std::size_t fields, Take&& take,
                  std::string& error) {
  // Owns the characters that every record view refers to; `take` must therefore copy what it wants
  // to keep, because the views die with this function.
  std::string text;
  const InputStatus status = read_input_file(name.c_str(), kInputCap, text);
  if (!status.ok()) {
    error = "cannot read " + name + ": " + status.reason();
    return false;
  }
  const std::vector<std::string_view> w = words(text);
  // Checked in this order so that w[0] and w[1] exist before they are read; a count of zero is
  // valid and gives no records.
  int count = -1;
  if (w.size() < 2 || w[0] != header || !parse_int_text(w[1], count) || count < 0) {
    error = name + ": expected '" + std::string(header) + "' and a count";
    return false;
  }
  // Dividing the words present, rather than multiplying the count, cannot overflow. With 6 fields
  // and 13 words, (13 - 2) / 6 = 1, so an announced count of 2 is refused; 14 words are enough.
  // This bound also keeps every record pointer below inside the word list. Words beyond the
  // announced records are ignored.
  if (std::size_t(count) > (w.size() - 2) / fields) {
    error = name + ": " + std::to_string(count) + " records announced, the file holds fewer";
    return false;
  }
  for (int k = 0; k < count; ++k) {
    const std::string_view* record = w.data() + 2 + std::size_t(k) * fields;
    if (!take(record)) {
      // Records are numbered from 1 in the message. Those accepted before the bad one have already
      // been handed over, so the caller's lists may be partly filled on failure.
      error = name + ": record " + std::to_string(k + 1) + " is malformed";
      return false;
    }
  }
  return true;
}

}  // namespace

// Arguments are handled from left to right and the first bad one ends the parse, leaving earlier
// settings in `o`; on false the options must not be used. A repeated option overrides its earlier
// value, but a second base name is an error.
bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error) {
  // One option that takes a single decimal number. Exactly one of target and side is set: a plain
  // number goes to target, while a side also records that it was given, so that holding a side at
  // 0 differs from leaving it insulated.
  struct Value {
    const char* prefix;
    double* target;
    Side* side;
  };
  const Value values[] = {
      {"-tol", &o.tol, nullptr}, {"-dx", &o.dx, nullptr},    {"-dy", &o.dy, nullptr},
      {"-bl", nullptr, &o.left}, {"-br", nullptr, &o.right}, {"-bb", nullptr, &o.bottom},
      {"-bt", nullptr, &o.top},  {"-q", &o.q, nullptr},      {"-a", &o.cover, nullptr}};
  for (const std::string& arg : args) {
    const std::string_view a(arg);
    if (a == "--help" || a == "-h") {
      // Returns before the checks at the end, so help needs no base name and later arguments are
      // not examined.
      o.help = true;
      return true;
    }
    if (a.empty() || a[0] != '-') {
      if (!o.base.empty()) {
        error = "more than one base name: '" + arg + "'";
        return false;
      }
      o.base = arg;
      continue;
    }
    bool ok = false;
    bool known = false;
    // No prefix in the table begins another, so the first match is the only one and the order of
    // the entries is free. A new entry must keep this true, and must not begin an option handled
    // below.
    for (const Value& v : values) {
      const std::string_view prefix(v.prefix);
      if (a.substr(0, prefix.size()) != prefix) continue;
      known = true;
      double number = 0;
      ok = parse_decimal(a.substr(prefix.size()), number);
      if (ok && v.target) *v.target = number;
      if (ok && v.side) *v.side = {true, number};
      break;
    }
    if (!known) {
      int flag = 0;
      if (a.substr(0, 3) == "-op" || a.substr(0, 3) == "-oe") {
        known = true;
        // A bare "-op" leaves an empty text, which the integer parser refuses; numbers other than
        // 0 and 1 are refused too.
        ok = parse_int_text(a.substr(3), flag) && (flag == 0 || flag == 1);
        (a[2] == 'p' ? o.write_potential : o.write_field) = flag == 1;
      } else if (a.substr(0, 2) == "-x" || a.substr(0, 2) == "-y") {
        known = true;
        const bool x = a[1] == 'x';
        // The range may be reversed here; only the syntax is checked, and make_window decides
        // later whether the values form a grid.
        ok = parse_pair(a.substr(2), x ? o.x0 : o.y0, x ? o.x1 : o.y1);
        (x ? o.has_x : o.has_y) = ok;
      } else if (a.substr(0, 2) == "-m") {
        known = true;
        ok = parse_int_text(a.substr(2), o.iterations) && o.iterations >= 1;
      } else if (a.substr(0, 2) == "-n") {
        known = true;
        ok = parse_int_text(a.substr(2), flag) && flag >= 4;
        o.max_nodes = flag;
      } else if (a.substr(0, 2) == "-k") {
        known = true;
        ok = parse_int_text(a.substr(2), flag) && (flag == 0 || flag == 1);
        o.along_y = flag == 1;
      }
    }
    // An option that was recognised but has a bad value gets a different message from one that
    // matched nothing.
    if (!known || !ok) {
      error = (known ? "bad value in option '" : "unknown option '") + arg + "'";
      return false;
    }
  }
  // Written as a negated comparison so that NaN fails along with zero and negative values; the
  // cover test below works the same way.
  if (!(o.tol > 0)) {
    error = "the tolerance must be positive";
    return false;
  }
  if (!(o.cover > 0)) {
    error = "the cover permittivity must be positive";
    return false;
  }
  if (o.base.empty()) {
    error = "no base name";
    return false;
  }
  return true;
}

// Shared by the help and the bad-grid message, so both state the same limit.
std::string node_cap_text() {
  return std::to_string(kNodeCapMantissa) + "e" + std::to_string(kNodeCapExponent);
}

const std::string& help_text() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::string text = [] {
    std::string t = R"(usage: poisson [options] BASE

Computes the refractive-index change that electrodes (electro-optic effect) or heaters
(thermo-optic effect) cause in a layered cross-section, for the electrode and heater
utility of the simulation library.

Files
  BASE.lyr  "ElectrodeLayerFormat1", the layer count N, then N lines
            "height epsx epsy rx ry n0". Layer 0 lies in [-height, 0], every further layer
            below the one before, and the last layer reaches down to the window's bottom.
            Above y = 0 is the cover (permittivity -a, index 1, no electro-optic effect).
  BASE.src  "ElectrodeSourceFormat1", the source count M, then M lines
            "x y width height value type": the rectangle [x - width/2, x + width/2] x
            [y, y + height] held at `value`; type 2 is a heater, any other type an
            electrode.
  BASE.ipf  (written) the index change as a two-dimensional user data file:
            "NX X0 X1 0 OUTPUT_REAL_3D", "NY Y0 Y1", then NX*NY numbers, x outer, y inner.
  BASE.pot  (with -op1) the potential, or the temperature when there are only heaters.
  BASE.tem  (with -op1, electrodes and heaters together) the temperature.
  BASE.efx, BASE.efy  (with -oe1) the field components -du/dx, -du/dy of that solution.
Output files are written to a temporary name and renamed, so a failed run leaves no
BASE.ipf (an old one is removed when the run starts).

Units
  lengths um, potentials V, fields V/um, electro-optic coefficients pm/V, temperatures K
  above ambient, -q in 1/K; permittivities and conductivities relative; the index change
  is dimensionless.

Physics
  Electrodes:  d/dx(epsx du/dx) + d/dy(epsy du/dy) = 0 for the potential u, with u equal
               to the electrode's value (V) on every node inside an electrode. The field is
               E = -grad u (central differences). The index change is
                 dn = -1/2 n0^3 rx Ex 1e-6   (light polarised along x, the default)
                 dn = -1/2 n0^3 ry Ey 1e-6   (light polarised along y, -k1)
               with n0, rx, ry of the layer at the node.
  Heaters:     d/dx(kx dT/dx) + d/dy(ky dT/dy) = 0 for the temperature T, kx and ky being
               the layers' epsx and epsy read as relative thermal conductivities, with T
               equal to the heater's value (K) inside a heater. dn = q T.
  Both kinds together are solved separately and their index changes added. Inside a
  source dn = 0.

Boundary conditions
  A window side with -bl, -br, -bb or -bt is held at that value; every other side has no
  normal flux (insulating). For heaters the bottom side is a heat sink at T = 0 unless -bb
  gives another value. A node on two held sides takes the left or right side's value.

Discretisation
  Node-centred finite volumes on x_i = x0 + i dx, y_j = y0 + j dy. A link's conductance
  integrates the layers exactly: in series along the link (harmonic mean, so layered media
  in series are exact) and in parallel across the control-volume face. A node lies in a
  source when it is inside the rectangle within 1e-9 of a step. The system of the free
  nodes is solved by conjugate gradients until |r| <= tol |b|, preconditioned by a
  multigrid V-cycle (grids halved along the stronger coupling, interpolation weighted by
  the couplings, Galerkin coarse operators, red/black Gauss-Seidel smoothing), so that
  about ten iterations suffice at any size. At most CAP nodes.

Options (values follow the option without a blank)
  -op0|-op1        do not / do write BASE.pot (and BASE.tem)
  -oe0|-oe1        do not / do write BASE.efx and BASE.efy
  -tol<t>          relative residual to reach (default 1e-4)
  -dx<d> -dy<d>    node spacing in um (default 0.5)
  -x<x0>,<x1>      lateral window; default: the sources' extent widened on each side by the
                   larger of 20 um and that extent
  -y<y0>,<y1>      vertical window; default: from the lower of the stack's bottom and the
                   lowest source less 10 um, to the highest source top plus 10 um
  -bl<v> -br<v> -bb<v> -bt<v>  hold the left, right, bottom, top side at v
  -q<v>            thermo-optic coefficient in 1/K (default 1e-4)
  -a<v>            permittivity (and conductivity) of the cover (default 1)
  -m<n>            iteration cap (default 50 (NX + NY))
  -n<n>            node cap below the built-in CAP (at least 4)
  -k<n>            0: light polarised along x (default), 1: along y
  -h, --help       this text
Numbers are read and written with a decimal point, whatever the locale.

Exit codes
  0   success
  33  the iteration cap was reached before the tolerance (no BASE.ipf)
  34  an input file is missing or malformed
  35  an output file could not be written
  36  bad command line or grid (a step <= 0, a reversed range, more than CAP nodes or -n,
      or a grid too large for the memory)
  37  nothing fixes the potential (no electrode node in the window and no held side)
  38  the iteration broke down (a permittivity too large for the number range; no BASE.ipf)
)";
    // The search is case-sensitive, so "iteration cap" is left alone. It resumes at the replaced
    // text, which contains no "CAP", and therefore ends.
    for (std::size_t at = t.find("CAP"); at != std::string::npos; at = t.find("CAP", at))
      t.replace(at, 3, node_cap_text());
    return t;
  }();
  return text;
}

bool read_inputs(const std::string& base, std::vector<Layer>& layers, std::vector<Source>& sources,
                 std::string& error) {
  layers.clear();
  sources.clear();
  // Stops at the first word that is not a number, leaving the rest of `out` unset; callers must
  // test the result before looking at the values.
  const auto numbers = [](const std::string_view* w, double* out, int n) {
    for (int k = 0; k < n; ++k) {
      if (!parse_decimal(w[k], out[k])) return false;
    }
    return true;
  };
  // Sources are read only once the layers have succeeded, so `error` describes the first file that
  // failed.
  const bool ok_layers = read_records(
      base + ".lyr", "ElectrodeLayerFormat1", 6,
      [&](const std::string_view* w) {
        double v[6];
        // Parsing comes first in the chain because the comparisons would otherwise read unset
        // values. A layer of zero height is accepted, but both permittivities must be above zero;
        // the negated forms also refuse NaN.
        if (!numbers(w, v, 6) || !(v[0] >= 0) || !(v[1] > 0) || !(v[2] > 0)) return false;
        layers.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
        return true;
      },
      error);
  if (!ok_layers) return false;
  return read_records(
      base + ".src", "ElectrodeSourceFormat1", 6,
      [&](const std::string_view* w) {
        double v[5];
        int type = 0;
        // The sixth word must be a whole number, so a type of "2.0" makes the record malformed.
        // Zero width or height is allowed and describes a line or a point.
        if (!numbers(w, v, 5) || !parse_int_text(w[5], type) || !(v[2] >= 0) || !(v[3] >= 0))
          return false;
        sources.push_back({v[0], v[1], v[2], v[3], v[4], type});
        return true;
      },
      error);
}

namespace {

// The grid file text of `values` into `out`, handed to `flush` (which empties `out`) each
// time it holds a chunk's worth, and once at the end; false as soon as `flush` fails.
template <class Flush>
bool format_grid(const Window& w, const Array<double>& values, std::string& out, Flush&& flush,
                 std::size_t chunk) {
  // Text is appended to what `out` already holds, so callers start with an empty buffer.
  out += std::to_string(w.nx) + ' ';
  append_number(out, w.x0);
  out += ' ';
  append_number(out, w.x1);
  out += " 0 OUTPUT_REAL_3D\n" + std::to_string(w.ny) + ' ';
  append_number(out, w.y0);
  out += ' ';
  append_number(out, w.y1);
  out += '\n';
  for (int i = 0; i < w.nx; ++i) {
    for (int j = 0; j < w.ny; ++j) {
      if (j) out += ' ';
      // Values are indexed without the padding of the operator's vectors. With nx = 3 and ny = 2
      // the rows are values 0 1, then 2 3, then 4 5: one line per x, y running along it.
      append_number(out, values[std::size_t(i) * w.ny + j]);
    }
    out += '\n';
    // Tested only between rows, so the buffer can pass `chunk` by up to about one row before it is
    // emptied.
    if (out.size() >= chunk && !flush()) return false;
  }
  return flush();
}

}  // namespace

bool write_grid(const std::string& name, const Window& w, const Array<double>& values,
                std::string& error, std::size_t chunk) {
  const auto produce = [&](const TextSink& sink) {
    std::string buffer;
    // Room for the chunk, or for the whole grid at about 24 characters a value if that is smaller,
    // plus the row that may overshoot the chunk and the header. It is only an estimate to avoid
    // regrowth; longer text still fits.
    buffer.reserve(std::min(chunk, values.size() * 24) + 32 * std::size_t(w.ny) + 128);
    const auto flush = [&] {
      const bool ok = sink(buffer);
      // Cleared even when the sink fails, which is harmless because format_grid then stops and the
      // failure is passed on.
      buffer.clear();
      return ok;
    };
    return format_grid(w, values, buffer, flush, chunk);
  };
  return bool(replace_file_atomically(name, produce, &error));
}

std::string grid_text(const Window& w, const Array<double>& values) {
  std::string out;
  out.reserve(values.size() * 24 + 128);
  // No string reaches a size of npos, so the chunk test never fires and the whole text stays in
  // `out`; the flush at the end has nothing to do.
  format_grid(
      w, values, out, [] { return true; }, std::string::npos);
  return out;
}

// Each failure returns at once with its own exit code and a message on `err`; progress lines and
// the help go to `out`.
int run_program(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  std::string error;
  if (!parse_options(args, o, error)) {
    err << "poisson: " << error << "\n(poisson --help describes the options)\n";
    return kExitUsage;
  }
  if (o.help) {
    out << help_text();
    return kExitOk;
  }
  const std::string result_name = o.base + ".ipf";
  // Done before reading inputs, so any later failure cannot leave an old result that looks
  // current. The return value is ignored because there is often no such file. Help and option
  // errors have already returned and leave an old result in place.
  std::remove(result_name.c_str());
  std::vector<Layer> layers;
  std::vector<Source> sources;
  if (!read_inputs(o.base, layers, sources, error)) {
    err << "poisson: " << error << '\n';
    return kExitBadInput;
  }
  double x0 = o.x0, x1 = o.x1, y0 = o.y0, y1 = o.y1;
  // Sources are needed here only to derive a missing range; with both -x and -y given, an empty
  // source list is acceptable.
  if (!o.has_x || !o.has_y) {
    if (sources.empty()) {
      err << "poisson: no sources: give the window with -x and -y\n";
      return kExitUsage;
    }
    double dx0, dx1, dy0, dy1;
    default_range(layers, sources, dx0, dx1, dy0, dy1);
    // Both default ranges are computed together, but only the one not given on the command line is
    // taken over.
    if (!o.has_x) x0 = dx0, x1 = dx1;
    if (!o.has_y) y0 = dy0, y1 = dy1;
  }
  Window w;
  if (!make_window(x0, x1, y0, y1, o.dx, o.dy, w)) {
    err << "poisson: bad grid: steps must be positive, ranges increasing and finite, with at "
           "least two and at most "
        << node_cap_text() << " nodes\n";
    return kExitUsage;
  }
  // Multiplied in double because the product of two int counts may exceed int: 70000 x 70000 is
  // 4.9e9. A max_nodes of zero or less means no extra cap.
  if (o.max_nodes > 0 && static_cast<double>(w.nx) * w.ny > static_cast<double>(o.max_nodes)) {
    err << "poisson: the grid has " << w.nx << " x " << w.ny << " nodes, more than -n"
        << o.max_nodes << '\n';
    return kExitUsage;
  }
  bool electrodes = false, heaters = false;
  // Any type other than kHeater counts as an electrode. Both flags can be set, in which case two
  // separate systems are solved.
  for (const Source& s : sources) (s.type == kHeater ? heaters : electrodes) = true;
  if (!heaters) electrodes = true;  // held sides alone still define a potential
  // Without -m the cap grows with the grid's side lengths: 200 x 100 nodes allow 50 * 300 = 15000
  // iterations.
  const int cap = o.iterations > 0 ? o.iterations : 50 * (w.nx + w.ny);

  // dn starts at zero through the array's allocator, and the additions below depend on that.
  Array<double> dn(w.nodes()), potential, temperature, ex, ey;
  // Solves one of the two problems into `u` and returns an exit code. Callers treat any nonzero
  // code as failure, so kExitOk must remain 0.
  const auto solve = [&](bool thermal, Array<double>& u) {
    Fixed fixed;
    // A copy, so that the heat sink added for the thermal problem does not alter the options. A
    // bottom value given by the user applies to both problems.
    Side bottom = o.bottom;
    if (thermal && !bottom.given) bottom = {true, 0.0};
    if (fix_nodes(w, sources, thermal, o.left, o.right, bottom, o.top, fixed) == 0) {
      err << "poisson: nothing fixes the potential: no electrode node in the window and no "
             "held side\n";
      return kExitUndetermined;
    }
    const SolveResult r =
        solve_field(w, layers, o.cover, fixed, o.tol, cap, Preconditioner::kMultigrid, u);
    // Printed before the outcome is judged, so a failed solve still reports its iteration count
    // and residual.
    out << "poisson: " << (thermal ? "temperature" : "potential") << ' ' << w.nx << 'x' << w.ny
        << " nodes, " << r.iterations << " iterations, residual " << r.residual << '\n';
    // Tested before convergence so that a breakdown gets its own message and code instead of being
    // reported as too few iterations.
    if (r.breakdown) {
      err << "poisson: numerical breakdown after " << r.iterations
          << " iterations: the system is not positive definite in floating point (check that "
             "every permittivity is finite and within the number range)\n";
      return kExitBreakdown;
    }
    if (!r.converged) {
      err << "poisson: maximum iterations (" << cap << ") exceeded\n";
      return kExitIterationCap;
    }
    return kExitOk;
  };
  if (electrodes) {
    if (const int code = solve(false, potential)) return code;
    gradient_field(w, potential, ex, ey);
    for (int i = 0; i < w.nx; ++i) {
      for (int j = 0; j < w.ny; ++j) {
        const std::size_t p = std::size_t(i) * w.ny + j;
        const int k = layer_at(layers, w.y(j));
        // A negative index means the node is in no layer, so its index change stays at zero.
        if (k < 0) continue;
        const Layer& l = layers[std::size_t(k)];
        const double r = o.along_y ? l.ry : l.rx, e = o.along_y ? ey[p] : ex[p];
        // The factor 1e-6 combines pm/V with V/um: 1e-12 * 1e6. With n0 = 2.2, r = 30 and a field
        // of 1 V/um, the change is -0.5 * 10.648 * 30 * 1e-6 = -1.5972e-4.
        dn[p] += -0.5 * l.n0 * l.n0 * l.n0 * r * e * 1e-6;
      }
    }
  }
  if (heaters) {
    if (const int code = solve(true, temperature)) return code;
    // Added to the electrode part at every node, cover included; with q = 1e-4, a node 20 K above
    // ambient gains 2e-3.
    for (std::size_t p = 0; p < dn.size(); ++p) dn[p] += o.q * temperature[p];
    // When electrodes are present, ex and ey already hold the electric field and must keep it for
    // the field files; the temperature gradient is used only when it is the sole solution.
    if (!electrodes) gradient_field(w, temperature, ex, ey);
  }
  // Must follow both contributions, since either would otherwise put a change back inside a
  // source. The node bounds are inclusive, and a range whose end lies below its start clears
  // nothing.
  for (const Source& s : sources) {
    int i0, i1, j0, j1;
    source_nodes(w, s, i0, i1, j0, j1);
    for (int i = i0; i <= i1; ++i) {
      for (int j = j0; j <= j1; ++j) dn[std::size_t(i) * w.ny + j] = 0.0;
    }
  }
  // Stays true only while every write succeeds; the first failure skips the remaining files, so
  // `error` still describes it.
  bool written = true;
  if (o.write_potential) {
    written = write_grid(o.base + ".pot", w, electrodes ? potential : temperature, error);
    if (written && electrodes && heaters)
      written = write_grid(o.base + ".tem", w, temperature, error);
  }
  if (written && o.write_field) {
    written =
        write_grid(o.base + ".efx", w, ex, error) && write_grid(o.base + ".efy", w, ey, error);
  }
  // Last on purpose: when the result file appears, every optional file asked for has already been
  // written. A failure here or earlier can leave some of those optional files behind.
  if (written) written = write_grid(result_name, w, dn, error);
  if (!written) {
    err << "poisson: " << error << '\n';
    return kExitUnwritable;
  }
  return kExitOk;
}

}  // namespace dibx::poisson
