#include "tools/examples/example_files.h"

#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "dataindex/describe_entry.h"
#include "host/index_file.h"
#include "results/descriptor.h"
#include "runtime/file_io.h"
#include "runtime/numbers.h"
#include "symbols/design_handle.h"
#include "tools/design_file.h"

namespace dibx::examples {
namespace {

// A result table before it is written: header lines (without "# "), the abscissa when the
// file has one, and the ordinate columns.
struct Table {
  std::vector<std::string> header;
  std::vector<double> x;
  std::vector<std::vector<double>> columns;
};

// What the band files of one index share: the band count and the k-points of the eigenvalue
// files, and the polarizations they were written for.
struct BandRun {
  int bands = 8;
  std::set<int> polarizations;
};

// A gap narrower than this, relative to its centre, is closed (the two bands touch).
constexpr double kClosedGap = 1e-9;

// k from 0 to the zone edge in `rows` steps.
std::vector<double> k_points(long long rows) {
  std::vector<double> k(static_cast<std::size_t>(rows));
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = rows > 1 ? 0.5 * i / (rows - 1) : 0.0;
  return k;
}

std::string crystal_text(const Bilayer& c) {
  return "layers n1=" + format_number(c.n1) + " d1=" + format_number(c.d1) +
         " n2=" + format_number(c.n2) + " d2=" + format_number(c.d2);
}

std::string cavity_text(const PlanarCavity& c) {
  return "planar cavity: spacer n=" + format_number(c.n_spacer) + " L=" + format_number(c.length) +
         " between mirrors of " + std::to_string(c.periods) + " periods (" +
         crystal_text(c.mirror) + ") in n=" + format_number(c.n_out);
}

// Eigenvalue files: band frequencies over k; group-velocity files: |df/dk|.
Table band_table(const Bilayer& crystal, const Descriptor& d, bool speed) {
  Table t;
  t.header = {(speed ? "group velocity |df/dk| / c of " : "band frequencies f = wL/2pic of ") +
                  crystal_text(crystal) + ", normal incidence",
              "k (2pi/L) then bands 1 to " + std::to_string(d.declared_count("num_cols"))};
  t.x = k_points(d.declared_count("num_rows"));
  for (long long band = 1; band <= d.declared_count("num_cols"); ++band) {
    std::vector<double>& column = t.columns.emplace_back();
    for (double k : t.x) {
      column.push_back(speed ? group_speed(crystal, static_cast<int>(band), k)
                             : band_frequency(crystal, static_cast<int>(band), k));
    }
  }
  return t;
}

// The gaps table: a row per open gap and polarization (normal incidence: the same gaps).
Table gaps_table(const Bilayer& crystal, const BandRun& run) {
  Table t;
  t.header = {"gaps of " + crystal_text(crystal),
              "poln parity low_a low_b gap_mid gap_width gap_ratio"};
  t.columns.resize(7);
  for (int poln : run.polarizations) {
    for (int band = 1; band < run.bands; ++band) {
      const double lo = band_range(crystal, band).hi, hi = band_range(crystal, band + 1).lo;
      const double mid = 0.5 * (lo + hi), width = hi - lo;
      if (width <= kClosedGap * mid) continue;
      const double row[] = {double(poln), 0.0,   double(band), double(band + 1),
                            mid,          width, width / mid};
      for (std::size_t c = 0; c < 7; ++c) t.columns[c].push_back(row[c]);
    }
  }
  return t;
}

// The band separation: the gap above each band but the last (0 where two bands touch).
Table separation_table(const Bilayer& crystal, const BandRun& run) {
  Table t;
  t.header = {"band separation of " + crystal_text(crystal), "gapnum gap"};
  t.columns.resize(2);
  for (int band = 1; band < run.bands; ++band) {
    const double lo = band_range(crystal, band).hi, hi = band_range(crystal, band + 1).lo;
    const double width = hi - lo <= kClosedGap * hi ? 0.0 : hi - lo;
    t.columns[0].push_back(band);
    t.columns[1].push_back(width);
  }
  return t;
}

// Emission spectra over the first stop band; the cw forms add the change from free space.
Table emission_table(const PlanarCavity& cavity, bool with_change) {
  Table t;
  t.header = {"emission rate relative to free space, " + cavity_text(cavity),
              with_change ? "frequency serate del_serate" : "frequency serate"};
  const double bragg = 1 / (2 * cavity.mirror.optical_period());
  t.columns.resize(with_change ? 2 : 1);
  for (int i = 0; i < kSpectrumRows; ++i) {
    const double f = bragg * (0.5 + double(i) / (kSpectrumRows - 1));
    const double rate = emission_rate(cavity, f);
    t.x.push_back(f);
    t.columns[0].push_back(rate);
    if (with_change) t.columns[1].push_back(rate - 1);
  }
  return t;
}

// The Q-factor scan: the cavity's resonances up to twice the order at the Bragg frequency.
// The model is exact, so the error estimates of the last three columns are 0.
Table qscan_table(const PlanarCavity& cavity) {
  Table t;
  t.header = {"resonances of the " + cavity_text(cavity),
              "modenum f_r f_i Q_decay Q_FHA V Q/V df dQ_decay dQ_FHA"};
  const double bragg = 1 / (2 * cavity.mirror.optical_period());
  const int orders = 2 * static_cast<int>(std::lround(bragg / cavity.free_spectral_range()));
  t.columns.resize(9);
  for (int m = 1; m <= orders; ++m) {
    const CavityMode mode = cavity_mode(cavity, m);
    const double row[] = {mode.f,      mode.f / (2 * mode.q_decay), mode.q_decay, mode.q_fwhm,
                          mode.volume, mode.q_decay / mode.volume,  0.0,          0.0,
                          0.0};
    t.x.push_back(m);
    for (std::size_t c = 0; c < 9; ++c) t.columns[c].push_back(row[c]);
  }
  return t;
}

std::optional<Table> model_table(const ExampleModel& model, const Descriptor& d,
                                 const BandRun& run) {
  switch (d.code) {
    case 1901:
    case 1902:
      return emission_table(model.cavity, false);
    case 1903:
    case 1904:
      return emission_table(model.cavity, true);
    case 2002:
      return gaps_table(model.crystal, run);
    case 2003:
    case 2004:  // at normal incidence no mode is filtered out: the twin holds the same bands
      return band_table(model.crystal, d, false);
    case 2021:
    case 2022:
      return band_table(model.crystal, d, true);
    case 2047:
      return separation_table(model.crystal, run);
    case 2801:
      return qscan_table(model.cavity);
    default:
      return std::nullopt;
  }
}

// The table as the descriptor lays it out; false when the table does not fit its counts.
bool format_table(const Descriptor& d, const Table& t, std::string& text, std::string& error) {
  const std::size_t rows = t.columns.empty() ? 0 : t.columns.front().size();
  const long long declared_cols = d.declared_count("num_cols");
  const long long declared_rows = d.declared_count("num_rows");
  if (d.has_x() != !t.x.empty() || rows == 0 ||
      (declared_cols >= 0 && std::size_t(declared_cols) != t.columns.size()) ||
      (declared_rows >= 0 && std::size_t(declared_rows) != rows)) {
    error = d.fname + ": the model gives " + std::to_string(t.columns.size()) + " columns of " +
            std::to_string(rows) + " rows, not what the descriptor says";
    return false;
  }
  text.clear();
  if (d.skip_header) {
    for (const std::string& line : t.header) text += "# " + line + '\n';
  }
  for (std::size_t r = 0; r < rows; ++r) {
    if (d.has_x()) text += format_number(t.x[r]);
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      if (d.has_x() || c > 0) text += ' ';
      text += format_number(t.columns[c][r]);
    }
    text += '\n';
  }
  return true;
}

}  // namespace

bool read_example_model(const std::string& design_file, ExampleModel& out, std::string& error) {
  const CircuitPtr design = cli::read_design(design_file, {}, error);
  if (!design) {
    if (error.empty()) error = design_file + ": the design could not be read";
    return false;
  }
  const cli::CurrentDesign current(design.get());
  const double missing = std::numeric_limits<double>::quiet_NaN();
  double layer[4];
  const char* const names[] = {"n1", "d1", "n2", "d2"};
  for (int i = 0; i < 4; ++i) {
    layer[i] = sym_get_double(names[i], missing);
    if (!(layer[i] > 0)) {
      error = design_file + ": the symbol " + names[i] + " (a layer's " +
              (i % 2 ? "thickness" : "index") + ") is missing or not positive";
      return false;
    }
  }
  out.crystal = {layer[0], layer[2], layer[1], layer[3]};
  const double bragg_wavelength = 2 * (layer[0] * layer[1] + layer[2] * layer[3]);
  out.cavity.mirror = out.crystal;
  out.cavity.n_spacer = out.crystal.n2;
  out.cavity.length = sym_get_double("cavity_length", 10 * bragg_wavelength / (2 * layer[2]));
  out.cavity.periods = sym_get_int("cavity_periods", 4);
  out.cavity.n_out = 1;
  if (!(out.cavity.length > 0) || out.cavity.periods < 1) {
    error = design_file + ": cavity_length and cavity_periods must be positive";
    return false;
  }
  return true;
}

bool write_example_results(const ExampleModel& model, const std::string& prefix,
                           std::vector<std::string>& written, std::string& error) {
  dataindex::IndexFile index;
  if (!dataindex::read_index_file(dataindex::index_path(prefix), index, error)) return false;
  std::vector<Descriptor> descriptors;
  BandRun run;
  for (const dataindex::Entry& e : index.entries) {
    const std::string text =
        describe_entry(e.code, index.prefix, e.has_info ? e.info.c_str() : nullptr);
    Descriptor& d = descriptors.emplace_back();
    if (!parse_descriptor(text, d, error) || d.is_error()) {
      error = "entry " + std::to_string(e.code) + ": " + (d.is_error() ? d.message : error);
      return false;
    }
    if (d.code == 2003) {
      run.bands = static_cast<int>(d.declared_count("num_cols"));
      run.polarizations.insert(
          static_cast<int>(parse_leading_int(d.info_value("poln").value_or(""))));
    }
  }
  if (run.polarizations.empty()) run.polarizations.insert(0);
  for (const Descriptor& d : descriptors) {
    const std::optional<Table> table = model_table(model, d, run);
    if (!table) {
      error = d.fname + ": no closed-form model for entry code " + std::to_string(d.code);
      return false;
    }
    std::string text;
    if (!format_table(d, *table, text, error)) return false;
    if (!replace_file_atomically(d.fname, text, &error)) return false;
    written.push_back(d.fname);
  }
  return true;
}

}  // namespace dibx::examples
