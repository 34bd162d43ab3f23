/*
 * Computes the band structure of a design with an external engine, in three steps that share
 * BandRun::State. prepare turns the design's symbols into a Cell, its structure into JSON shapes
 * and the band index into a list of files, then writes run.json into a work folder. solve starts
 * the engine on that folder, and commit passes the resulting files to commit_results and collects
 * the gaps. Each step needs the one before it to have succeeded. Steps that can refuse return the
 * reason as text, empty for success.
 */
#include "session/band_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>

#include "circuit/component.h"
#include "dataindex/band_files.h"
#include "export/layout_shapes.h"
#include "results/descriptor.h"
#include "results/result_file.h"
#include "runtime/error.h"
#include "runtime/file_io.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"
#include "session/solver_run.h"
#include "symbols/codes.h"
#include "symbols/design_handle.h"
#include "symbols/predefined.h"

namespace dibx {
namespace {

// Codes of the two tables every band run writes besides its band files.
constexpr int kGapsCode = 2002;
constexpr int kSeparationCode = 2047;

// The band files the engines compute, by the table's base name: what each solver gives.
struct Computable {
  std::string_view base;
  bool planewave;
  bool fdtd;
};
// recorded_files looks a base name up here: a name that is missing, or whose flag is false for the
// chosen solver, refuses the run before the engine starts. "vgroup" is thus accepted for plane
// waves and refused for FDTD.
constexpr Computable kComputable[] = {
    {"eigs", true, true},        {"neff", true, true},        {"vgroup", true, false},
    {"vgroup_vec", true, false}, {"parity_x", true, false},   {"parity_y", true, false},
    {"fracpoln_E", true, false}, {"fracpoln_H", true, false}, {"iterations", true, false},
};

// A vector in the solver's axes (x = design z, y = design x, z = design y).
using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double distance(const Vec& a, const Vec& b) {
  const Vec d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(dot(d, d));
}

enum class Lattice { k1d, kSquare, kTriangular };

// Filled by read_cell and then read by the JSON writers. Lengths stay in µm here and are divided
// by a when the JSON is made. The three k vectors run in parallel, with one entry for each
// k-point.
struct Cell {
  Lattice lattice = Lattice::kSquare;
  int dimensions = 2;
  bool fdtd = false;
  double a = 0;  // µm
  int resolution = 32;
  int bands = 8;
  int kpoints = 1;
  double frequency_scale = 1;
  std::string unit;
  double background_index = 1;
  double cover_index = 1;        // slabs: the cladding above and below
  double slab_height = 0;        // slabs: µm
  double cell_height = 0;        // slabs: µm
  std::vector<Vec> k_cartesian;  // units of 2 pi / a
  std::vector<Vec> k_basis;      // in the reciprocal lattice's basis
  std::vector<double> k_distance;
};

// The lattice vectors in units of a (solver axes); the third is the out-of-plane direction.
std::array<Vec, 3> lattice_vectors(Lattice lattice) {
  // Both in-plane vectors have length 1 (0.75 + 0.25 = 1) and lie 60 degrees apart. read_cell
  // takes dot products with them, so their order fixes the order of the k components.
  if (lattice == Lattice::kTriangular) {
    const double h = std::sqrt(3.0) / 2;
    return {Vec{h, 0.5, 0}, Vec{h, -0.5, 0}, Vec{0, 0, 1}};
  }
  return {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}};
}

// The corners of the default path, Cartesian in units of 2 pi / a: 1D 0 to the zone edge;
// square Γ-X-M-Γ; triangular Γ-M-K-Γ.
std::vector<Vec> default_path(Lattice lattice) {
  switch (lattice) {
    case Lattice::k1d:
      return {Vec{0, 0, 0}, Vec{0.5, 0, 0}};
    case Lattice::kSquare:
      return {Vec{0, 0, 0}, Vec{0.5, 0, 0}, Vec{0.5, 0.5, 0}, Vec{0, 0, 0}};
    case Lattice::kTriangular: {
      const double s = 1 / std::sqrt(3.0);
      // The dot products with the two lattice vectors are 0 and 0.5 for M, and -1/3 and 1/3 for K.
      return {Vec{0, 0, 0}, Vec{0.5 * s, -0.5, 0}, Vec{0, -2.0 / 3, 0}, Vec{0, 0, 0}};
    }
  }
  return {};
}

// `count` points along the corners: each leg gets a share of the intervals by its length
// (largest remainders), every corner included when there are intervals enough.
std::vector<Vec> sample_path(const std::vector<Vec>& corners, int count) {
  if (count <= 1 || corners.size() < 2) return {corners.front()};
  const std::size_t legs = corners.size() - 1;
  std::vector<double> length(legs);
  double total = 0;
  for (std::size_t i = 0; i < legs; ++i) total += length[i] = distance(corners[i], corners[i + 1]);
  const int intervals = count - 1;
  std::vector<Vec> out;
  if (static_cast<std::size_t>(intervals) < legs || total <= 0) {
    // Too few points for every corner: evenly along the path.
    for (int i = 0; i <= intervals; ++i) {
      // On the square path with 3 points the legs are 0.5, 0.5 and 0.707 long, so i = 1 lies at
      // distance 0.854. Less the first leg, 0.354 remains on the second, which gives the point
      // (0.5, 0.354, 0).
      double s = total * i / intervals;
      std::size_t leg = 0;
      while (leg + 1 < legs && s > length[leg]) s -= length[leg++];
      const double t = length[leg] > 0 ? std::min(s / length[leg], 1.0) : 0;
      Vec p;
      for (int c = 0; c < 3; ++c)
        p[c] = corners[leg][c] + t * (corners[leg + 1][c] - corners[leg][c]);
      out.push_back(p);
    }
    return out;
  }
  // Each leg starts with one interval so that no corner is lost; the rest is shared by length. On
  // the square path with 10 points, 9 intervals leave 6 to share. The exact parts 1.76, 1.76 and
  // 2.49 give shares of 2, 2 and 3, and the two intervals still missing go to the first two legs,
  // ending at 3, 3 and 3.
  std::vector<int> share(legs, 1);
  int left = intervals - static_cast<int>(legs);
  std::vector<double> remainder(legs);
  for (std::size_t i = 0; i < legs; ++i) {
    const double exact = left * length[i] / total;
    share[i] += static_cast<int>(std::floor(exact));
    remainder[i] = exact - std::floor(exact);
  }
  int given = 0;
  for (int s : share) given += s;
  while (given < intervals) {
    const auto most = std::max_element(remainder.begin(), remainder.end()) - remainder.begin();
    ++share[most];
    // Rounding down loses less than one interval for each leg, so a leg is marked as used here and
    // gets no second extra.
    remainder[most] = -1;
    ++given;
  }
  out.push_back(corners.front());
  for (std::size_t leg = 0; leg < legs; ++leg) {
    // Starting at 1 keeps a corner shared by two legs from being written twice; the last i reaches
    // the leg's end corner.
    for (int i = 1; i <= share[leg]; ++i) {
      const double t = double(i) / share[leg];
      Vec p;
      for (int c = 0; c < 3; ++c)
        p[c] = corners[leg][c] + t * (corners[leg + 1][c] - corners[leg][c]);
      out.push_back(p);
    }
  }
  return out;
}

// The unit and scale of pbg_freq_units: the value written is a/λ times the scale.
bool frequency_unit(int code, double a, Cell& cell) {
  constexpr double c = kSpeedOfLight;  // µm/s
  constexpr double two_pi = 2 * std::numbers::pi;
  // With a = 0.5 µm and λ = 2 µm, a/λ is 0.25, and the scale 1 / a = 2 turns it into 0.5, which is
  // 1/λ. The divisions need a positive a, which read_cell checks before it calls this. An unknown
  // code returns false and leaves the cell unchanged.
  switch (code) {
    case PBG_FREQ_NUAOVERC:
      cell.frequency_scale = 1, cell.unit = "a/λ";
      return true;
    case PBG_FREQ_NUOVERC:
      cell.frequency_scale = 1 / a, cell.unit = "1/µm";
      return true;
    case PBG_FREQ_K0:
      cell.frequency_scale = two_pi / a, cell.unit = "1/µm";
      return true;
    case PBG_FREQ_K0A:
      cell.frequency_scale = two_pi, cell.unit = "";
      return true;
    case PBG_FREQ_NU:
      cell.frequency_scale = c / a, cell.unit = "Hz";
      return true;
    case PBG_FREQ_OMEGA:
      cell.frequency_scale = two_pi * c / a, cell.unit = "rad/s";
      return true;
    default:
      return false;
  }
}

// The run's settings from the current design's symbols; an empty text, or why the run cannot
// be done.
std::string read_cell(const BandRunOptions& options, Cell& cell) {
  const int tool = sym_get_int("pbg_sim_tool", PBG_SIM_PLANEWAVE);
  if (tool != PBG_SIM_PLANEWAVE && tool != PBG_SIM_FDTD)
    return "pbg_sim_tool = " + std::to_string(tool) +
           ": the band solvers are PBG_SIM_PLANEWAVE and PBG_SIM_FDTD";
  cell.fdtd = tool == PBG_SIM_FDTD;
  cell.dimensions = sym_get_int("pbg_dim_code", 2);
  if (cell.dimensions < 1 || cell.dimensions > 3)
    return "pbg_dim_code = " + std::to_string(cell.dimensions) +
           ": a band run is 1 (layers), 2 (the layout plane) or 3 (a slab)";
  // The default lattice follows the dimension, so a design that sets only pbg_dim_code = 1 passes
  // the agreement test further down.
  const int layout =
      sym_get_int("pbg_lattice", cell.dimensions == 1 ? PBG_LAYOUT_1D : PBG_LAYOUT_CUBIC_XZ);
  switch (layout) {
    case PBG_LAYOUT_1D:
      cell.lattice = Lattice::k1d;
      break;
    case PBG_LAYOUT_CUBIC_XZ:
      cell.lattice = Lattice::kSquare;
      break;
    case PBG_LAYOUT_HEX_XZ:
      cell.lattice = Lattice::kTriangular;
      break;
    default:
      return "pbg_lattice = " + std::to_string(layout) +
             ": the band runs take PBG_LAYOUT_1D, PBG_LAYOUT_CUBIC_XZ and PBG_LAYOUT_HEX_XZ";
  }
  if ((cell.lattice == Lattice::k1d) != (cell.dimensions == 1))
    return "pbg_lattice and pbg_dim_code disagree: PBG_LAYOUT_1D goes with pbg_dim_code = 1";
  cell.a = sym_get_double("pbg_lattice_a", 0);
  // Written as !(a > 0) so that NaN is refused too; the frequency scales and the JSON lengths
  // divide by a.
  if (!(cell.a > 0) || !std::isfinite(cell.a))
    return "pbg_lattice_a (the lattice constant in µm) must be defined and positive";
  cell.resolution = options.resolution > 0 ? options.resolution : sym_get_int("pbg_resolution", 32);
  if (cell.resolution < 2 || cell.resolution > 1024)
    return "pbg_resolution = " + std::to_string(cell.resolution) +
           ": grid points per lattice constant go from 2 to 1024";
  cell.bands = sym_get_int("pbg_num_bands", 8);
  if (cell.bands < 1 || cell.bands > 500)
    return "pbg_num_bands = " + std::to_string(cell.bands) + ": from 1 to 500 bands";
  cell.kpoints = sym_get_int("pbg_estnum_kpts", 1);
  if (cell.kpoints < 1 || cell.kpoints > 100000)
    return "pbg_estnum_kpts = " + std::to_string(cell.kpoints) + ": from 1 to 100000 k-points";
  if (cell.fdtd && cell.lattice == Lattice::kTriangular)
    return "pbg_sim_tool = PBG_SIM_FDTD runs 1D and square lattices; the triangular lattice "
           "needs PBG_SIM_PLANEWAVE";
  if (cell.fdtd && cell.dimensions == 3)
    return "pbg_sim_tool = PBG_SIM_FDTD runs pbg_dim_code 1 and 2; slabs need "
           "PBG_SIM_PLANEWAVE";
  if (!frequency_unit(sym_get_int("pbg_freq_units", PBG_FREQ_NUAOVERC), cell.a, cell))
    return "pbg_freq_units = " + std::to_string(sym_get_int("pbg_freq_units", 0)) +
           " is not a frequency unit";
  cell.background_index = sym_get_double("background_index", 1);
  if (cell.dimensions == 3) {
    cell.cover_index = sym_get_double("cover_index", 1);
    cell.slab_height = sym_get_double("height", 0);
    if (!(cell.slab_height > 0))
      return "a slab (pbg_dim_code = 3) needs its height (the symbol height, µm)";
    // Without pbg_cell_y the cell is four slab heights tall: a slab of 0.2 µm gets a cell of 0.8
    // µm.
    cell.cell_height = sym_get_double("pbg_cell_y", 4 * cell.slab_height);
    if (!(cell.cell_height > cell.slab_height))
      return "pbg_cell_y must be larger than the slab's height";
  }

  // The k-points: the lattice's path or one point, shifted by pbg_kpath_shifty/_shiftz.
  const int path = sym_get_int("pbg_kpath", PBG_KPATH_LATTICE_DEFAULT);
  // In solver axes: the design's z shift goes to the first component and its y shift to the third,
  // out of the plane.
  const Vec shift{sym_get_double("pbg_kpath_shiftz", 0), 0, sym_get_double("pbg_kpath_shifty", 0)};
  std::vector<Vec> points;
  if (path == PBG_KPATH_SINGLE) {
    if (cell.kpoints != 1)
      return "pbg_kpath = PBG_KPATH_SINGLE computes one k-point: pbg_estnum_kpts must be 1";
    points = {Vec{0, 0, 0}};
  } else if (path == PBG_KPATH_LATTICE_DEFAULT) {
    points = sample_path(default_path(cell.lattice), cell.kpoints);
  } else {
    return "pbg_kpath = " + std::to_string(path) +
           ": the band runs take PBG_KPATH_LATTICE_DEFAULT and PBG_KPATH_SINGLE";
  }
  if (static_cast<int>(points.size()) != cell.kpoints)
    return "internal: the k-path has " + std::to_string(points.size()) + " points";
  const std::array<Vec, 3> basis = lattice_vectors(cell.lattice);
  double travelled = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Measured before the shift is added; as the shift is the same for every point, it would not
    // change the distances.
    if (i > 0) travelled += distance(points[i - 1], points[i]);
    Vec k = points[i];
    for (int c = 0; c < 3; ++c) k[c] += shift[c];
    cell.k_cartesian.push_back(k);
    // A reciprocal basis vector has dot product 1 with its own lattice vector and 0 with the
    // others, so these products are the components of k. The square corner (0.5, 0.5, 0) keeps its
    // numbers.
    cell.k_basis.push_back(Vec{dot(k, basis[0]), dot(k, basis[1]), dot(k, basis[2])});
    cell.k_distance.push_back(travelled);
  }
  return {};
}

std::string json_vec(const Vec& v) {
  return "[" + json_number(v[0]) + "," + json_number(v[1]) + "," + json_number(v[2]) + "]";
}

// The structure in the cell as JSON shapes; an empty text, or why a component cannot be part
// of the cell.
std::string cell_shapes(Circuit& design, const Cell& cell, std::string& json) {
  const double a = cell.a;
  // The cell's box in design coordinates, centred on (x = 0, z = a/2).
  const double half_x = 0.5 * a;
  // The triangular window is a wide in x and √3 a long in z, a rectangle with the area of two
  // primitive cells.
  const double half_z = cell.lattice == Lattice::kTriangular ? 0.5 * std::sqrt(3.0) * a : 0.5 * a;
  const Box window{-half_x, half_x, 0.5 * a - half_z, 0.5 * a + half_z};
  std::vector<StructureShape> shapes;
  if (std::string e =
          structure_shapes(design, window, cell.background_index, "the band cell", shapes);
      !e.empty())
    return e;
  json = "[";
  bool first = true;
  for (const StructureShape& shape : shapes) {
    const Component* c = shape.component;
    const double n = shape.index;
    std::string points;
    double zmin = shape.points.front().z, zmax = zmin;
    for (std::size_t i = 0; i + 1 < shape.points.size(); ++i) {  // the last repeats the first
      const PointXZ& p = shape.points[i];
      zmin = std::min(zmin, p.z), zmax = std::max(zmax, p.z);
      // Design (x, z) becomes solver (y, x), measured from the cell's centre in units of a: with a
      // = 0.5, the point z = 0, x = 0.1 gives [-0.5, 0.2].
      points +=
          (i ? ",[" : "[") + json_number((p.z - 0.5 * a) / a) + "," + json_number(p.x / a) + "]";
    }
    json += first ? "" : ",";
    first = false;
    json += "{\"component\":" + std::to_string(shape.number) +
            ",\"epsilon\":" + json_number(n * n) + ",\"points\":[" + points + "]" + ",\"range\":[" +
            json_number((zmin - 0.5 * a) / a) + "," + json_number((zmax - 0.5 * a) / a) + "]";
    if (cell.dimensions == 3) {
      // The component's height is centred on the y of its first endpoint: y = 0 and h = 0.2 with a
      // = 0.5 give the range [-0.2, 0.2].
      const double y = c->endpoints[0].y.value, h = c->endpoints[0].height.value;
      if (!(h > 0))
        return "component " + std::to_string(shape.number) +
               ": a slab's component needs a positive height";
      json +=
          ",\"y\":[" + json_number((y - 0.5 * h) / a) + "," + json_number((y + 0.5 * h) / a) + "]";
    }
    json += "}";
  }
  json += "]";
  return {};
}

// One file the run writes: where the engine puts it, where it goes, how it reads.
struct RunFile {
  Descriptor descriptor;
  std::string work_path;
  std::string kind;
  int polarization = 0;
  bool filtered = false;
};

// The files the band index records for `prefix`, from the library's own builder run into the
// work folder; an empty text or the reason.
std::string recorded_files(Circuit& design, const std::string& prefix, const std::string& work,
                           const Cell& cell, std::vector<RunFile>& files, std::vector<int>& polns) {
  std::vector<RecordedEntry> entries;
  if (std::string e = recorded_entries(design, "band", prefix, work, entries); !e.empty()) return e;
  const auto band_table = band_files();
  for (RecordedEntry& entry : entries) {
    RunFile f;
    f.descriptor = std::move(entry.descriptor);
    // A descriptor without "poln" counts as 0, which band_gap_text shows as TE.
    f.polarization =
        static_cast<int>(parse_leading_int(f.descriptor.info_value("poln").value_or("0")));
    if (entry.code == kGapsCode) {
      f.kind = "gaps";
    } else if (entry.code == kSeparationCode) {
      f.kind = "bandsep";
    } else {
      // Each row of the band table has two codes, the plain file and then the filtered one: an
      // offset of 5 from the first code gives row 2, filtered. Integer division rounds towards
      // zero, so an offset of -1 would also give row 0, which is why the code itself is tested as
      // well.
      const int row = (entry.code - kFirstBandCode) / 2;
      if (entry.code < kFirstBandCode || row >= static_cast<int>(band_table.size()))
        return "the band index records code " + std::to_string(entry.code) +
               ", which no band run writes";
      const BandFile& b = band_table[row];
      f.kind = b.base;
      f.filtered = (entry.code - kFirstBandCode) % 2 == 1;
      const auto known = std::find_if(std::begin(kComputable), std::end(kComputable),
                                      [&](const Computable& c) { return c.base == b.base; });
      const bool can =
          known != std::end(kComputable) && (cell.fdtd ? known->fdtd : known->planewave);
      if (!can) {
        return std::string(b.symbol ? b.symbol : b.base) + " asks for the " + b.base +
               " files, which " +
               (cell.fdtd ? "the FDTD band solver" : "the plane-wave band solver") +
               " does not compute" +
               (cell.fdtd && known != std::end(kComputable) ? " (PBG_SIM_PLANEWAVE does)" : "");
      }
      // Only band files add a polarization. An index with nothing but the gap and separation
      // tables leaves polns empty, and prepare then refuses the run.
      if (std::find(polns.begin(), polns.end(), f.polarization) == polns.end())
        polns.push_back(f.polarization);
    }
    f.work_path = work + "/f" + std::to_string(files.size() + 1) + ".dat";
    files.push_back(std::move(f));
  }
  std::sort(polns.begin(), polns.end());
  return {};
}

// Builds the engine's whole input as one JSON object. `shapes` must already be a JSON array, as
// cell_shapes makes it, because it is inserted as it stands.
std::string run_spec(const Cell& cell, const std::string& shapes, const std::vector<RunFile>& files,
                     const std::vector<int>& polns, const std::string& work, bool progress) {
  std::string j = "{";
  j += "\"solver\":" + json_string(cell.fdtd ? "fdtd" : "planewave");
  j += ",\"lattice\":" + json_string(cell.lattice == Lattice::k1d       ? "1d"
                                     : cell.lattice == Lattice::kSquare ? "square"
                                                                        : "triangular");
  j += ",\"dimensions\":" + std::to_string(cell.dimensions);
  j += ",\"resolution\":" + std::to_string(cell.resolution);
  j += ",\"num_bands\":" + std::to_string(cell.bands);
  // For a slab the surroundings are the cover, and background_index fills the layer of the slab's
  // height instead; in one and two dimensions background_index fills the surroundings.
  const double outside = cell.dimensions == 3 ? cell.cover_index : cell.background_index;
  j += ",\"epsilon_background\":" + json_number(outside * outside);
  if (cell.dimensions == 3) {
    j += ",\"cell_height\":" + json_number(cell.cell_height / cell.a);
    j += ",\"layers\":[{\"epsilon\":" + json_number(cell.background_index * cell.background_index) +
         ",\"y\":[" + json_number(-0.5 * cell.slab_height / cell.a) + "," +
         json_number(0.5 * cell.slab_height / cell.a) + "]}]";
    j += ",\"light_line_index\":" + json_number(cell.cover_index);
  }
  j += ",\"shapes\":" + shapes;
  std::string kb, kc, kd;
  for (std::size_t i = 0; i < cell.k_basis.size(); ++i) {
    kb += (i ? "," : "") + json_vec(cell.k_basis[i]);
    kc += (i ? "," : "") + json_vec(cell.k_cartesian[i]);
    kd += (i ? "," : "") + json_number(cell.k_distance[i]);
  }
  j += ",\"k_points\":[" + kb + "],\"k_cartesian\":[" + kc + "],\"k_distance\":[" + kd + "]";
  j += ",\"polarizations\":[";
  for (std::size_t i = 0; i < polns.size(); ++i) j += (i ? "," : "") + std::to_string(polns[i]);
  j += "],\"frequency_scale\":" + json_number(cell.frequency_scale);
  std::string measured, listed;
  for (const RunFile& f : files) {
    listed += (listed.empty() ? "" : ",") + std::string("{\"kind\":") + json_string(f.kind) +
              ",\"poln\":" + std::to_string(f.polarization) +
              ",\"filtered\":" + (f.filtered ? "true" : "false") +
              ",\"path\":" + json_string(f.work_path) + "}";
    // Names each extra quantity once, though it may have files for several polarizations. The
    // quotes are part of the search, so "vgroup" is not taken as present because "vgroup_vec" is.
    if (f.kind != "eigs" && f.kind != "neff" && f.kind != "gaps" && f.kind != "bandsep" &&
        measured.find(json_string(f.kind)) == std::string::npos)
      measured += (measured.empty() ? "" : ",") + json_string(f.kind);
  }
  j += ",\"measurements\":[" + measured + "],\"files\":[" + listed + "]";
  j += ",\"log\":" + json_string(work + "/solver.log");
  j += ",\"error_file\":" + json_string(work + "/error.txt");
  j += std::string(",\"progress\":") + (progress ? "true" : "false");
  return j + "}\n";
}

}  // namespace

// The gap lies above low_band, so 3 is shown as "3-4". Parity 0 adds no word, a polarization other
// than 0 or 1 reads "all", and the ratio is a fraction: 0.2 is shown as 20 %.
std::string band_gap_text(const BandGap& gap, const std::string& unit) {
  const char* poln = gap.polarization == 0 ? "TE" : gap.polarization == 1 ? "TM" : "all";
  std::string text = std::string("gap ") + poln;
  if (gap.parity) text += gap.parity > 0 ? " even" : " odd";
  text += " " + std::to_string(gap.low_band) + "-" + std::to_string(gap.low_band + 1) + ": " +
          format_number(gap.low, 6) + " to " + format_number(gap.high, 6);
  if (!unit.empty()) text += " " + unit;
  return text + " (" + format_number(100 * gap.ratio, 3) + " %)";
}

// What prepare leaves for solve and commit. It holds the work folder that the paths in `files`
// point into, so it has to last until commit is done.
struct BandRun::State {
  BandRunOptions options;
  std::string prefix;
  std::string unit;
  WorkFolder work{"bands"};
  std::vector<RunFile> files;
  bool solved = false;
};

// Defaulted here, where State is a complete type, because destroying what state_ owns needs its
// definition.
BandRun::BandRun() = default;
BandRun::~BandRun() = default;

std::string BandRun::prepare(Circuit& design, const std::string& prefix,
                             const BandRunOptions& options) {
  // Dropping the earlier run first means that a prepare that fails leaves nothing for solve or
  // commit to use.
  state_.reset();
  if (prefix.empty()) return "the prefix is empty";
  Cell cell;
  std::string error;
  // Two kinds of failure are told apart: the function answers true once read_cell has returned,
  // with any refusal in `error`, so a false answer means that the reading itself broke off.
  if (!run_trapped(
          [&] {
            error = read_cell(options, cell);
            return true;
          },
          false)) {
    return "the design's band settings could not be read";
  }
  if (!error.empty()) return error;
  std::string shapes;
  if (std::string refused = cell_shapes(design, cell, shapes); !refused.empty()) return refused;

  auto state = std::make_unique<State>();
  state->options = options;
  state->prefix = prefix;
  state->unit = cell.unit;
  const std::string& work = state->work.path();
  if (work.empty()) return "no private work folder could be made in the temporary folder";
  std::vector<int> polns;
  if (std::string e = recorded_files(design, prefix, work, cell, state->files, polns); !e.empty())
    return e;
  if (polns.empty()) return "the band index records no band file";
  if (!replace_file_atomically(work + "/run.json",
                               run_spec(cell, shapes, state->files, polns, work, options.progress),
                               &error))
    return error;
  // Handed over only after run.json is written, so a set state_ means that the folder is ready for
  // solve.
  state_ = std::move(state);
  return {};
}

std::string BandRun::solve() {
  if (!state_) return "no band run was prepared";
  const BandRunOptions& o = state_->options;
  std::string error = run_engine({o.python, o.engine, "bands.py", "band"}, state_->work.path());
  // Assigned on each call, so a second solve that fails blocks commit even after a first one that
  // worked.
  state_->solved = error.empty();
  return error;
}

std::string BandRun::commit(Circuit& design, BandRunReport& report) {
  report = {};
  if (!state_ || !state_->solved) return "the band run was not solved";
  report.frequency_unit = state_->unit;
  std::vector<ResultFile> files;
  // Each entry points at a descriptor inside state_, so state_->files must not change until
  // commit_results returns. The order is kept too, since the callback below uses its index i on
  // state_->files.
  for (const RunFile& f : state_->files) files.push_back({&f.descriptor, f.work_path});
  const auto gaps = [&](std::size_t i, const ResultTable& table) {
    if (state_->files[i].kind != "gaps") return;
    for (std::size_t r = 0; r < table.x.size() && table.curves.size() >= 7; ++r) {
      const auto v = [&](std::size_t c) { return table.curves[c].values[r]; };
      BandGap g;
      g.polarization = static_cast<int>(v(0));
      g.parity = static_cast<int>(v(1));
      g.low_band = static_cast<int>(v(2));
      // Columns 4 and 5 hold the gap's middle and width: 0.35 and 0.1 give a gap from 0.3 to 0.4.
      g.low = v(4) - 0.5 * v(5);
      g.high = v(4) + 0.5 * v(5);
      g.ratio = v(6);
      report.gaps.push_back(g);
    }
  };
  return commit_results(design, "band", state_->prefix, files, "band", report.files,
                        report.index_path, gaps);
}

std::string run_bands(Circuit& design, const std::string& prefix, const BandRunOptions& options,
                      BandRunReport& report) {
  // Cleared here as well as in commit, so that a failure in prepare or solve leaves no results of
  // an earlier run in the report.
  report = {};
  BandRun run;
  if (std::string e = run.prepare(design, prefix, options); !e.empty()) return e;
  if (std::string e = run.solve(); !e.empty()) return e;
  return run.commit(design, report);
}

}  // namespace dibx
