/*
 * Checks how a design's symbols, settings file and components become the global parameter block,
 * the simulation grid and three wave numbers. Nearly every test builds a design, runs the read-out
 * through one of the `read` helpers, and then looks at the returned grid or fetches a parameter by
 * name from the block. That block is shared by the whole process and holds the values of the
 * latest read-out, so `field` must be called after the read it is meant to check. The tests move
 * from single values and defaults through reported errors, tensors and the effective index
 * reduction to the computed grid.
 */
#include "fdtd/sim_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/limits.h"
#include "circuit/param.h"
#include "design/reader.h"
#include "runtime/ini_file.h"
#include "runtime/settings.h"
#include "symbols/slab.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

// Runs on its own (initially missing) settings file with a fresh parameter block.
class SimParamsTest : public testing::Test {
 protected:
  // The parameter block and the settings path outlive a test, so both are set afresh here;
  // otherwise an earlier test's values could satisfy an expectation of a default.
  void SetUp() override {
    set_ini_file(ini.c_str(), "VORTA");
    reset_sim_params();
  }
  void TearDown() override {
    // The designs are locals of the test bodies and are already destroyed when this runs, so no
    // pointer to one may stay current.
    set_current_design(nullptr);
    reset_settings();
    reset_sim_params();
  }
  // Must stay declared before `ini`, whose initializer calls `dir.file`; members are initialized
  // in declaration order.
  test::TempDir dir;
  std::string ini = dir.file("settings.ini");
};

// Fetches a parameter of the latest read-out by its catalogue name. An unknown name records a
// failure as well as returning 0, so a misspelt name cannot pass in a row that expects 0.
double field(std::string_view name) {
  int count = 0;
  const SimParamField* fields = sim_param_fields(count);
  for (int i = 0; i < count; ++i) {
    if (name == fields[i].name) return sim_param_value(sim_params(), fields[i]);
  }
  ADD_FAILURE() << "no field " << name;
  return 0;
}

// Result of one read-out, copied out so that it can be checked after the design is gone. `ok` is 1
// on success and 0 after a reported error, whose text is then in `printed`.
struct ReadOut {
  int ok = 0;
  SimGrid grid{};
  double kvals[3] = {0, 0, 0};
  std::string printed;
};

// Captures stdout around the read-out because errors are reported there. GoogleTest allows one
// stdout capture at a time, so this must not be called while another is active.
ReadOut read(Circuit* design) {
  ReadOut r;
  testing::internal::CaptureStdout();
  r.ok = read_sim_params(design, r.grid, r.kvals);
  r.printed = testing::internal::GetCapturedStdout();
  return r;
}

// The design lives just for this call. A test that inspects the design afterwards or reads it
// twice has to build its own and use the overload above.
ReadOut read(const std::vector<std::string>& symbols) {
  CircuitPtr design = test::make_design(symbols);
  return read(design.get());
}

// A straight segment along z at x = 0 of constant width, height and delta.
Component& add_guide(Circuit& design, double z1, double width, double height, double delta) {
  // The reference points into the design, which has to outlive it. Tests use it to see what the
  // read-out did to the end points.
  Component& s = test::add_component(design, kSegment);
  for (EndPoint& e : s.endpoints) {
    set_param(e.x, 0);
    set_param(e.y, 0);
    set_param(e.width, width);
    set_param(e.height, height);
    set_param(e.delta, delta);
  }
  set_param(s.endpoints[kBegin].z, 0);
  set_param(s.endpoints[kEnd].z, z1);
  return s;
}

// The two symbols without which a read-out fails, as the first two rows of the error test show.
const std::vector<std::string> kBase = {"free_space_wavelength=1.55", "background_index=1.5"};

// Takes its argument by value, so the insertion changes a copy and the rows of a case table stay
// as written.
std::vector<std::string> with_base(std::vector<std::string> symbols) {
  symbols.insert(symbols.begin(), kBase.begin(), kBase.end());
  return symbols;
}

// Reads one small design per row and checks one parameter. The block is not reset between rows, so
// a row expecting a default also fails if a value from the row before survives.
TEST_F(SimParamsTest, CatalogueValuesAndDerivedFlags) {
  struct Case {
    std::vector<std::string> symbols;
    const char* name;
    double expected;
  };
  // Derived values follow from the base index 1.5: delta 0.1 gives slab index 1.5 + 0.1 = 1.6,
  // slab index 2 gives slab delta 2 - 1.5 = 0.5, and cover index 1 gives cover delta 1 - 1.5 =
  // -0.5. Structure 1 leaves the cover delta at 0 even when a cover index is given. Without
  // `vector=1`, `polarization` leaves `pol` at 0.
  const Case cases[] = {
      {{}, "k0", 2 * std::numbers::pi / 1.55},
      {{}, "free_space_wavenumber", 4.053667940115862},
      {{"free_space_wavenumber=3"}, "k0", 3},
      {{}, "reference_index", 1.5},
      {{"sim_tool=0", "fdtd=1"}, "tool", 1},
      {{"sim_tool=2"}, "tool", 2},
      {{"sim_tool=5", "fdtd=1"}, "tool", 1},
      {{"sim_tool=5", "fdtd=2"}, "tool", 5},
      {{"vector=0", "hfield=1"}, "hfield", 0},
      {{"vector=1", "hfield=1"}, "hfield", 1},
      {{"profile_type=-1"}, "profile_type", 1},
      {{"profile_type=-2"}, "profile_type", -2},
      {{}, "profile_type", 1},
      {{"idbpm=1"}, "idbpm", 1},
      {{"idbpm=1", "mode_spectrum=1"}, "idbpm", 0},
      // P, P3 and the polarisations that default to them.
      {{"polarization=1"}, "pol", 0},
      {{"vector=1", "polarization=1"}, "pol", 1},
      {{"vector=1", "polarization=1"}, "pol3", 1},
      {{"vector=1", "polarization=1"}, "overlap_polarization", 1},
      {{"vector=1", "polarization=1"}, "char_polarization", 1},
      {{"vector=1", "dimension=3"}, "pol3", 2},
      {{"vector=1", "dimension=3", "hfield=1"}, "pol3", -1},
      {{"vector=1", "dimension=3", "hfield=1"}, "power_polarization", -1},
      {{"vector=1", "dimension=3"}, "char_polarization", 0},
      {{"overlap_polarization=5"}, "power_polarization", 5},
      {{"overlap_exclude_boundary=0"}, "power_exclude_boundary", 0},
      // Structures and their slab and cover.
      {{"structure=3", "delta=0.1", "slab_height=0.5", "cover_index=1"}, "slab_index", 1.6},
      {{"structure=3", "delta=0.1", "slab_height=0.5", "cover_index=1"}, "slab_delta", 0.1},
      {{"structure=3", "slab_index=2", "slab_height=0.5", "cover_index=1"}, "slab_delta", 0.5},
      {{"structure=3", "delta=0.1", "slab_height=0.5", "cover_index=1"}, "cover_delta", -0.5},
      {{"structure=2", "cover_index=1.2", "cover_alpha=0.5"}, "cover_alpha", 0.5},
      {{"structure=1", "cover_index=1.2"}, "cover_delta", 0},
      // Index flags.
      {{}, "has_complex", 0},
      {{"background_alpha=0.1"}, "has_complex_index", 1},
      {{"absorber_width=2"}, "has_complex", 1},
      {{"absorber_points=4"}, "has_complex_index", 1},
      {{"background_alpha=0.1", "has_complex_index=0"}, "has_complex_index", 0},
      {{}, "nl_iterations", 0},
      {{"background_n2_index=1e-3"}, "nl_iterations", 1},
      {{"has_nonlinear_index=1", "nl_iterations=4"}, "nl_iterations", 4},
      {{"litho_sigma=0.1"}, "litho", 1},
      {{"litho_corlen=3"}, "litho", 0},
      {{}, "simulated_bend_radius", 1},
      {{}, "index_averaging", 2},
  };
  for (const Case& c : cases) {
    std::string label = c.name;
    for (const std::string& s : c.symbols) label += " " + s;
    SCOPED_TRACE(label);
    const ReadOut r = read(with_base(c.symbols));
    ASSERT_EQ(r.ok, 1) << r.printed;
    // The tolerance absorbs rounding in sums such as 1.5 + 0.1; whole-number flags pass through
    // the same comparison as doubles.
    EXPECT_NEAR(field(c.name), c.expected, 1e-12);
  }
}

// Adds one source at a time to show the precedence for `vector_conserve`: built-in 1, then
// `VectorConserveDefault` gives 0, `VectorConserve` gives 2, and the design's own symbol gives 3.
// Each step leaves the weaker sources in place, so the order of the writes matters.
TEST_F(SimParamsTest, DefaultsFromTheSimulatorSection) {
  EXPECT_EQ(read(kBase).ok, 1);
  EXPECT_EQ(field("vector_conserve"), 1);
  EXPECT_EQ(field("overlap_exclude_boundary"), 1);
  EXPECT_EQ(field("power_split_old"), 0);
  ASSERT_EQ(ini_set_string(ini.c_str(), "QRUN", "VectorConserveDefault", "0"), 1);
  ASSERT_EQ(ini_set_string(ini.c_str(), "QRUN", "OverlapExcludeBoundary", "0"), 1);
  ASSERT_EQ(ini_set_string(ini.c_str(), "QRUN", "PowerSplitOld", "1"), 1);
  EXPECT_EQ(read(kBase).ok, 1);
  EXPECT_EQ(field("vector_conserve"), 0);
  EXPECT_EQ(field("overlap_exclude_boundary"), 0);
  // No key for this one was written: it follows the overlap setting changed above.
  EXPECT_EQ(field("power_exclude_boundary"), 0);
  EXPECT_EQ(field("power_split_old"), 1);
  ASSERT_EQ(ini_set_string(ini.c_str(), "QRUN", "VectorConserve", "2"), 1);
  EXPECT_EQ(read(kBase).ok, 1);
  EXPECT_EQ(field("vector_conserve"), 2);
  EXPECT_EQ(read(with_base({"vector_conserve=3"})).ok, 1);
  EXPECT_EQ(field("vector_conserve"), 3);
}

// Each row must fail with exactly one message. The whole output is compared, so a read-out that
// went on after its first error and reported another would fail here.
TEST_F(SimParamsTest, ReportedErrorsEndTheReadOut) {
  struct Case {
    std::vector<std::string> symbols;
    const char* message;
  };
  // The first two rows do without `with_base`, because the symbol they leave out is one of the
  // base symbols.
  const Case cases[] = {
      {{"free_space_wavelength=1.55"}, "Symbol background_index referenced but not defined"},
      {{"background_index=1.5"}, "Symbol free_space_wavelength referenced but not defined"},
      {with_base({"eim=1"}), "EIM requires dimension = 3."},
      {with_base({"eim=1", "dimension=3", "structure=1"}),
       "EIM requires structure = Diffused or Rib/Ridge."},
      {with_base({"structure=3", "slab_height=1", "cover_index=1"}),
       "Symbol delta referenced but not defined"},
      {with_base({"structure=4", "cover_index=1"}),
       "Symbol slab_height referenced but not defined"},
      {with_base({"structure=2"}), "Symbol cover_index referenced but not defined"},
      {with_base({"anisotropic=1"}), "must define an index tensor for anisotropic calculation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ReadOut r = read(c.symbols);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.printed, std::string("\nError: ") + c.message + "\n");
  }
  // Without a trap of its caller the read-out still returns: it arms its own.
  EXPECT_EQ(trap_depth(), 0);
}

TEST_F(SimParamsTest, AnisotropicDesignGetsAnIdentityDeltaTensor) {
  CircuitPtr design = test::make_design(with_base({"anisotropic=1"}));
  design->index_tensor_count = 1;
  IndexTensor& slot = design->index_tensors[1];
  // Stale content in the first slot past the count, off the diagonal; the identity must overwrite
  // it with 0.
  slot.evaluated[1] = {7, 7};
  // The second pass must land in the same slot. If the first had raised the count, `delta_tensor`
  // would now be 2.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(read(design.get()).ok, 1);
    EXPECT_EQ(field("delta_tensor"), 1);
    EXPECT_EQ(field("cover_tensor"), 1);
    EXPECT_EQ(design->index_tensor_count, 1);  // the host's design does not grow
    for (int k = 0; k < 9; ++k) {
      // `k % 4 == 0` picks 0, 4 and 8, the diagonal of a 3 by 3 tensor stored in one row of nine.
      EXPECT_EQ(slot.evaluated[k].index, k % 4 == 0 ? 1.0 : 0.0) << k;
      EXPECT_EQ(slot.evaluated[k].alpha, 0.0) << k;
    }
  }
  // A given delta tensor is used as it is.
  CircuitPtr given = test::make_design(with_base({"anisotropic=1", "delta_tensor=0"}));
  given->index_tensor_count = 1;
  given->index_tensors[1].evaluated[1] = {7, 7};
  ASSERT_EQ(read(given.get()).ok, 1);
  EXPECT_EQ(field("delta_tensor"), 0);
  EXPECT_EQ(given->index_tensors[1].evaluated[1].index, 7);
  // A design already holding more tensors than the limit has no slot for a new one.
  const int max = capacity_limits().max_index_tensors;
  // The limit is inclusive. With the count at `max` the new tensor still goes into slot `max`, as
  // checked below; one more is refused.
  design->index_tensor_count = max + 1;
  const ReadOut full = read(design.get());
  EXPECT_EQ(full.ok, 0);
  EXPECT_EQ(full.printed, "\nError: maximum number of index tensors exceeded\n");
  design->index_tensor_count = max;
  EXPECT_EQ(read(design.get()).ok, 1);
  EXPECT_EQ(field("delta_tensor"), max);
}

TEST_F(SimParamsTest, EffectiveIndexOfTheVerticalSlab) {
  // The read-out comes first because `effective_index_1d` takes no wavenumber and its result is
  // compared with a mode at this run's `k0`.
  ASSERT_EQ(read(kBase).ok, 1);
  const double k0 = 2 * std::numbers::pi / 1.55;
  for (const int structure : {2, 3}) {
    SCOPED_TRACE(structure);
    EXPECT_DOUBLE_EQ(effective_index_1d(structure, 1.0, 1.45, 3.45, 0.22),
                     slab_modes(0, 0, k0, 1.0, 1.45, 3.45, 0.22).neff);
    EXPECT_GT(effective_index_1d(structure, 1.0, 1.45, 3.45, 0.22), 2.5);
    // No guided mode: the reference index.
    EXPECT_EQ(effective_index_1d(structure, 1.0, 1.45, 1.40, 0.22), 1.45);
    EXPECT_EQ(effective_index_1d(structure, 1.0, 1.45, 3.45, 0.0), 1.45);
  }
  double n = 0;
  test::expect_error([&] { n = effective_index_1d(1, 1.0, 1.45, 3.45, 0.22); },
                     "invalid structure type for effective index method.");
  // The same kind of call outside `expect_error`: it returns the reference index 1.45, and the
  // capture keeps whatever it prints out of the test log.
  testing::internal::CaptureStdout();
  EXPECT_EQ(effective_index_1d(4, 1.0, 1.45, 3.45, 0.22), 1.45);
  testing::internal::GetCapturedStdout();
}

// Reduces a three-dimensional rib to two dimensions. The 0.1 slab beside the guide supplies the
// new reference index, and the guide's delta becomes the effective index of its 0.3 high stack
// minus that of the slab.
TEST_F(SimParamsTest, EffectiveIndexReductionOfARibGuide) {
  CircuitPtr design =
      test::make_design({"free_space_wavelength=1.55", "background_index=1.45", "dimension=3",
                         "eim=1", "structure=3", "delta=2.0", "slab_height=0.1", "cover_index=1.0",
                         "vector=1", "polarization=0", "hfield=1"});
  // Keeps a reference because the reduction writes the new delta into the design's own end points.
  Component& guide = add_guide(*design, 10, 0.5, 0.3, 2.0);
  const double k0 = 2 * std::numbers::pi / 1.55;
  const double slab = slab_modes(0, 0, k0, 1.0, 1.45, 3.45, 0.1).neff;
  const double rib = slab_modes(0, 0, k0, 1.0, 1.45, 3.45, 0.3).neff;
  // Guards the setup: the thicker stack must have the higher index, or the expected delta would
  // not be positive.
  ASSERT_GT(rib, slab);

  const ReadOut first = read(design.get());
  ASSERT_EQ(first.ok, 1) << first.printed;
  EXPECT_EQ(field("dimension"), 2);
  EXPECT_DOUBLE_EQ(field("reference_index"), slab);
  EXPECT_EQ(field("pol"), 1);  // polarization 0 keeps the vector run
  EXPECT_EQ(field("vector"), 1);
  for (const EndPoint& e : guide.endpoints) EXPECT_DOUBLE_EQ(e.delta.value, rib - slab);
  EXPECT_EQ(first.grid.dy, 1);  // now two-dimensional
  EXPECT_EQ(first.grid.ymin, 0);

  // A second read-out of the same design starts from the original deltas.
  const ReadOut second = read(design.get());
  ASSERT_EQ(second.ok, 1);
  for (const EndPoint& e : guide.endpoints) EXPECT_DOUBLE_EQ(e.delta.value, rib - slab);
  // Compared exactly, not within a tolerance: a reduction applied to already reduced deltas would
  // shift these values.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(second.kvals[k], first.kvals[k]) << k;
  EXPECT_EQ(std::memcmp(&second.grid, &first.grid, sizeof(SimGrid)), 0);

  // Polarization 1 drops the vector run.
  CircuitPtr tm = test::make_design({"free_space_wavelength=1.55", "background_index=1.45",
                                     "dimension=3", "eim=1", "structure=2", "cover_index=1.0",
                                     "vector=1", "polarization=1", "hfield=1"});
  ASSERT_EQ(read(tm.get()).ok, 1);
  EXPECT_EQ(field("vector"), 0);
  EXPECT_EQ(field("hfield"), 0);
  EXPECT_EQ(field("pol"), 0);
  // Without a slab height the reference stays at the background index.
  EXPECT_EQ(field("reference_index"), 1.45);
}

// Segment 1 states no height and segment 2 asks for `autoheight` with layer table 0, whose one
// layer is 0.3 thick. Both must end with the delta of a 0.3 high guide.
TEST_F(SimParamsTest, ReductionTakesMissingHeightsFromTheLayerTable) {
  const std::string file = dir.file("rib.ind");
  test::write_file(file,
                   "free_space_wavelength = 1.55\nbackground_index = 1.45\ndimension = 3\n"
                   "eim = 1\nstructure = 3\ndelta = 2.0\nslab_height = 0.1\ncover_index = 1.0\n"
                   "width = 0.5\nheight = 0.3\n\n"
                   "layer_table 0\n\theight_1 = 0.3\n\t index_1 = 3.45\nend layer_table\n\n"
                   "segment 1\n\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 0\n\tend.z = 5\n"
                   "end segment\n\n"
                   "segment 2\n\tbegin.x = 2\n\tbegin.z = 0\n\tend.x = 2\n\tend.z = 5\n"
                   "\tbegin.height = autoheight\n\tend.height = autoheight\n"
                   "\tbegin.layer_table = 0\n\tend.layer_table = 0\nend segment\n");
  // The smart pointer takes ownership of the raw result at once, so a failed assertion further
  // down does not leak the design.
  CircuitPtr design(circuit_read(file.c_str()));
  ASSERT_TRUE(design);
  ASSERT_EQ(read(design.get()).ok, 1);
  const double k0 = 2 * std::numbers::pi / 1.55;
  const double reduced = slab_modes(0, 0, k0, 1.0, 1.45, 3.45, 0.3).neff -
                         slab_modes(0, 0, k0, 1.0, 1.45, 3.45, 0.1).neff;
  for (const int number : {1, 2}) {
    SCOPED_TRACE(number);
    const Component* segment = circuit_component(design.get(), number);
    ASSERT_TRUE(segment);
    for (const EndPoint& e : segment->endpoints) EXPECT_DOUBLE_EQ(e.delta.value, reduced);
  }
}

TEST_F(SimParamsTest, GridWithoutComponents) {
  ReadOut r = read(with_base({"dimension=3"}));
  ASSERT_EQ(r.ok, 1);
  // Field order is dx, xmin, xmax, then the same for y and z. The comparison below is bytewise, so
  // -0.0 in place of 0 would count as a difference.
  const SimGrid fixed{1, -1, 1, 1, -1, 1, 1, 0, 1};
  EXPECT_EQ(std::memcmp(&r.grid, &fixed, sizeof fixed), 0);
  const double kn = 2 * std::numbers::pi / 1.55 * 1.5;
  // With no guide to raise the index, all three wave numbers equal k0 times the background index,
  // about 4.054 * 1.5 = 6.08.
  for (const double k : r.kvals) EXPECT_DOUBLE_EQ(k, kn);
  // Two dimensions: y is a single plane; given steps win.
  r = read(with_base({"grid_size=0.5", "step_size=0.25"}));
  const SimGrid planar{0.5, -1, 1, 1, 0, 0, 0.25, 0, 1};
  EXPECT_EQ(std::memcmp(&r.grid, &planar, sizeof planar), 0);
  EXPECT_EQ(read(with_base({"fdtd=1", "sim_tool=5"})).grid.dx, 1);  // tool 5 only for computed
}

TEST_F(SimParamsTest, GridOfOneGuide) {
  struct Case {
    std::vector<std::string> symbols;
    SimGrid expected;
  };
  // A guide 0.5 wide from z = 0 to 10, x from -0.25 to 0.25.
  const Case cases[] = {
      // Tool 5: steps 0.5, margins 1: x = -1.25 and 1.25 rounded half away to 0.5 steps.
      {{"sim_tool=5"}, {0.5, -1.5, 1.5, 1, 0, 0, 0.5, 0, 10}},
      {{"sim_tool=5", "dimension=3"}, {0.5, -1.5, 1.5, 0.5, -1.5, 1.5, 0.5, 0, 10}},
      {{"grid_size=0.05", "step_size=0.2", "boundary_gap=2"},
       {0.05, -2.25, 2.25, 1, 0, 0, 0.2, 0, 10}},
      {{"sim_tool=5", "radial=1"}, {0.5, 0, 1.5, 1, 0, 0, 0.5, 0, 10}},
  };
  // In the third row the edge is 0.25 + 2 = 2.25, already a multiple of 0.05, so rounding leaves
  // it alone. The radial row starts x at 0 and keeps the outer edge. In three dimensions y matches
  // x because the guide is as high as it is wide.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbols[0] + (c.symbols.size() > 1 ? " " + c.symbols[1] : ""));
    CircuitPtr design = test::make_design(with_base(c.symbols));
    add_guide(*design, 10, 0.5, 0.5, 0.01);
    const ReadOut r = read(design.get());
    ASSERT_EQ(r.ok, 1) << r.printed;
    // Walks the grid as an array from its first member, which relies on `SimGrid` being nine
    // consecutive doubles. A new or moved field needs this loop and the tables changed too.
    const double* got = &r.grid.dx;
    const double* want = &c.expected.dx;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
  }
}

TEST_F(SimParamsTest, ComputedGridStaysFiniteInDegenerateDesigns) {
  struct Case {
    std::vector<std::string> symbols;
    double width, z1, delta;
  };
  // Each row takes away a quantity the step rules could divide by, or makes the guide shorter than
  // any sensible step.
  const Case cases[] = {
      {{"mode_set=1"}, 0.5, 10, 0.0},               // no contrast for the mode-set rule
      {{"mode_set=1"}, 0.5, 10, -0.1},              // a trench
      {{}, 0.0, 10, 0.1},                           // a guide without width
      {{"free_space_wavenumber=0"}, 0.5, 10, 0.1},  // no wavenumber
      {{}, 0.5, 1e-6, 0.1},                         // a guide far shorter than a step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.symbols.empty() ? "" : c.symbols[0]) << " width "
                                    << c.width << " z1 " << c.z1 << " delta " << c.delta);
    CircuitPtr design = test::make_design(with_base(c.symbols));
    add_guide(*design, c.z1, c.width, 0.5, c.delta);
    const ReadOut r = read(design.get());
    ASSERT_EQ(r.ok, 1) << r.printed;
    for (const double step : {r.grid.dx, r.grid.dz}) {
      // Rejects infinity, NaN, zero and negative steps together.
      EXPECT_TRUE(std::isfinite(step) && step > 0) << step;
    }
    // Strict, so a margin must remain on both sides even for the guide of width 0.
    EXPECT_LT(r.grid.xmin, -c.width / 2);
    EXPECT_GT(r.grid.xmax, c.width / 2);
    // The z range has to hold at least one step, even for the guide 1e-6 long.
    EXPECT_GE(r.grid.zmax - r.grid.zmin, r.grid.dz);
  }
}

TEST_F(SimParamsTest, ModeSetRuleBoundsTheStep) {
  // 2/(k0 dn) * 0.5 with k0 = 2 pi and dn = 0.1: 1.59..., whose nice number 2 is above it and
  // is halved.
  CircuitPtr design = test::make_design(
      {"free_space_wavelength=1", "background_index=1.5", "mode_set=1", "char_delta=0.1"});
  add_guide(*design, 10, 4, 1, 0.1);
  ASSERT_EQ(read(design.get()).ok, 1);
  EXPECT_DOUBLE_EQ(field("step_size"), 1.0);
  // Reads the same design again with `mode_method` 0. The step must now come out smaller, which
  // shows that the 1.0 above came from the mode-set rule and not from the ordinary step choice.
  ASSERT_EQ(symtab_set_value(circuit_symbols(*design), "mode_method", 0), true);
  ASSERT_EQ(read(design.get()).ok, 1);
  EXPECT_LT(field("step_size"), 1.0);
}

TEST_F(SimParamsTest, DefaultGridOfTheShippedGreenExample) {
  // The path is built by joining string literals, so `DIBX_SOURCE_DIR` must expand to a quoted
  // string. The numbers below are worked out from the example's values and have to follow any
  // change to it.
  CircuitPtr design(circuit_read(DIBX_SOURCE_DIR "/examples/green.ind"));
  ASSERT_TRUE(design);
  const ReadOut r = read(design.get());
  ASSERT_EQ(r.ok, 1) << r.printed;
  // k0 = 2 pi / 1.31; the guide: index 1.45 + 2.0 in 1.45, 0.6 wide, x -0.3..0.3, z 0..12.
  const double k0 = 2 * std::numbers::pi / 1.31;
  // The first value uses the background index and the second the index halfway up the contrast,
  // 1.45 + 1 = 2.45. The third belongs to the guided mode and is checked loosely, since 3.333 is a
  // rounded figure.
  EXPECT_DOUBLE_EQ(r.kvals[0], k0 * 1.45);
  EXPECT_DOUBLE_EQ(r.kvals[1], k0 * (1.45 + 2.0 / 2));
  // Its TE0 mode has neff 3.333 and decays over 1/gamma = 1/(k0 sqrt(3.333^2 - 1.45^2)) =
  // 0.0695 outside the core.
  EXPECT_NEAR(r.kvals[2] / k0, 3.333, 1e-3);
  // dx = nice(min(0.6, 0.0695)/8 = 0.0087) = 0.01.
  EXPECT_DOUBLE_EQ(r.grid.dx, 0.01);
  // Margin max(0.6, 4 * 0.0695, dx) = 0.6: x from -0.9 to 0.9.
  EXPECT_DOUBLE_EQ(r.grid.xmin, -0.9);
  EXPECT_DOUBLE_EQ(r.grid.xmax, 0.9);
  // dk = k0 * 2.0 + (pi/0.0695)^2 / (2 k0 1.45) = 9.59 + 146.9 = 156.5; (pi/16)/dk = 0.00125,
  // whose nice number is 0.001.
  EXPECT_DOUBLE_EQ(r.grid.dz, 0.001);
  // The z range is the guide's own extent with no margin, unlike x.
  EXPECT_DOUBLE_EQ(r.grid.zmin, 0);
  EXPECT_DOUBLE_EQ(r.grid.zmax, 12);
  // Two dimensions.
  EXPECT_EQ(r.grid.dy, 1);
  EXPECT_EQ(r.grid.ymin, 0);
  EXPECT_EQ(r.grid.ymax, 0);
}

}  // namespace
}  // namespace dibx
