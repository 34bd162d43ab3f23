// The field program against cases with hand-computable answers, its files and exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "symbols/userdata.h"
#include "tests/runtime/cwd_guard.h"
#include "tests/test_support.h"
#include "tools/poisson/program.h"

namespace dibx::poisson {
namespace {

using test::read_file;
using test::write_file;

struct Outcome {
  int code;
  std::string out, err;
};

// A work directory made current, with the program run in it on base name "c".
class PoissonTest : public testing::Test {
 protected:
  PoissonTest() : cwd_(dir_.path()) {}

  void inputs(const std::string& layers, const std::string& sources) {
    write_file("c.lyr", "ElectrodeLayerFormat1\n" + layers);
    write_file("c.src", "ElectrodeSourceFormat1\n" + sources);
  }
  Outcome run(std::vector<std::string> args) {
    args.push_back("c");
    std::ostringstream out, err;
    const int code = run_program(args, out, err);
    return {code, out.str(), err.str()};
  }
  // A grid file of the run read back with the library's reader.
  struct Grid {
    UserData ud;
    Grid(const char* name) {
      userdata_init(&ud);
      EXPECT_EQ(userdata_read(&ud, name), 1) << name;
    }
    ~Grid() { userdata_free(&ud); }
    double at(double x, double y) const { return userdata_value2(&ud, x, y).real(); }
  };

  test::TempDir dir_;
  test::CwdGuard cwd_;
};

// One layer (h 2, eps 4, ry 30, n0 2.2) between plates at y in [0, 0.5] (10 V) and
// [-2.5, -2] (0 V) that are wider than the window.
constexpr const char* kPlates = "2\n0 0 1000 0.5 10 1\n0 -2.5 1000 0.5 0 1\n";
const std::vector<std::string> kPlateGrid = {"-tol1e-12", "-dx0.05", "-dy0.05", "-x-5,5", "-y-3,1"};

std::vector<std::string> with(std::vector<std::string> a, std::vector<std::string> more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

TEST_F(PoissonTest, ParallelPlatesGiveALinearPotentialAndAUniformIndexChange) {
  inputs("1\n2 4 4 0 30 2.2\n", kPlates);
  const Outcome r = run(with(kPlateGrid, {"-op1", "-oe1", "-k1"}));
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const Grid dn("c.ipf"), pot("c.pot"), efy("c.efy");
  EXPECT_EQ(dn.ud.nx, 201);
  EXPECT_EQ(dn.ud.ny, 81);
  const double expected = 0.5 * 2.2 * 2.2 * 2.2 * 30 * 5e-6;  // 7.986e-4
  for (const double x : {-5.0, -2.35, 0.0, 4.1, 5.0}) {
    for (const double y : {-1.95, -1.5, -1.0, -0.3, -0.05}) {
      SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
      EXPECT_NEAR(dn.at(x, y), expected, 1e-9 * expected);
      EXPECT_NEAR(pot.at(x, y), 5 * (y + 2), 1e-9);
      EXPECT_NEAR(efy.at(x, y), -5, 1e-9);
    }
  }
  // Inside the plates and in the field-free cover there is no change.
  EXPECT_EQ(dn.at(0, 0.25), 0.0);
  EXPECT_EQ(dn.at(0, 0.8), 0.0);
  EXPECT_NEAR(pot.at(0, 0.8), 10, 1e-9);
}

TEST_F(PoissonTest, PlatesGiveNoChangeForTheOtherPolarisationAndIgnoreEpsX) {
  inputs("1\n2 4 4 0 30 2.2\n", kPlates);
  ASSERT_EQ(run(kPlateGrid).code, kExitOk);
  {
    const Grid dn("c.ipf");
    for (const double y : {-1.5, -0.5}) EXPECT_NEAR(dn.at(1, y), 0.0, 1e-15);
  }
  inputs("1\n2 40 4 0 30 2.2\n", kPlates);
  ASSERT_EQ(run(with(kPlateGrid, {"-k1"})).code, kExitOk);
  const Grid dn("c.ipf");
  for (const double y : {-1.5, -0.5}) EXPECT_NEAR(dn.at(0.3, y), 7.986e-4, 1e-12);
}

TEST_F(PoissonTest, DielectricsInSeriesShareTheVoltageByTheirPermittivities) {
  inputs("2\n1 2 2 0 10 1.5\n1 8 8 0 30 2.2\n", "2\n0 0 1000 0.5 10 1\n0 -2.5 1000 0.5 0 1\n");
  ASSERT_EQ(run(with(kPlateGrid, {"-op1", "-oe1", "-k1"})).code, kExitOk);
  const Grid dn("c.ipf"), pot("c.pot"), efy("c.efy");
  EXPECT_NEAR(pot.at(0, -1), 2.0, 1e-9);
  EXPECT_NEAR(efy.at(0, -0.5), -8.0, 1e-8);
  EXPECT_NEAR(efy.at(0, -1.5), -2.0, 1e-8);
  EXPECT_NEAR(dn.at(0, -0.5), 1.35e-4, 1e-12);
  EXPECT_NEAR(dn.at(0, -1.5), 0.5 * 2.2 * 2.2 * 2.2 * 30 * 2e-6, 1e-12);  // 3.1944e-4
}

TEST_F(PoissonTest, SeriesLayersAreExactWhenTheInterfaceLiesInsideALink) {
  // Interface at -1.02: between the nodes -1.05 and -1.0.
  inputs("2\n1.02 2 2 0 0 1\n1 8 8 0 0 1\n", "2\n0 0 1000 0.5 10 1\n0 -2.5 1000 0.5 0 1\n");
  ASSERT_EQ(run(with(kPlateGrid, {"-op1"})).code, kExitOk);
  const Grid pot("c.pot");
  // The flux density D = 10 / (1.02/2 + 0.98/8) crosses both layers; the potential is linear
  // in each: D (y + 2) / 8 below the interface, 10 + D y / 2 above it.
  const double d = 10 / (1.02 / 2 + 0.98 / 8);
  EXPECT_NEAR(pot.at(0, -1.05), d * (2 - 1.05) / 8, 1e-9);
  EXPECT_NEAR(pot.at(0, -0.5), 10 - d * 0.5 / 2, 1e-9);
}

TEST_F(PoissonTest, HeaterOverAHeatSinkGivesALinearTemperature) {
  // Heater across the top at 10 K; the bottom side 4 um lower is the sink at 0 K.
  inputs("1\n10 1.5 1.5 0 0 1.45\n", "1\n0 0 1000 0.5 10 2\n");
  ASSERT_EQ(run({"-tol1e-12", "-dx0.1", "-dy0.1", "-x-3,3", "-y-4,1", "-q2e-4", "-op1"}).code,
            kExitOk);
  const Grid dn("c.ipf"), t("c.pot");
  for (const double y : {-3.5, -2.0, -0.4}) {
    SCOPED_TRACE(y);
    EXPECT_NEAR(t.at(1, y), 10 * (y + 4) / 4, 1e-9);
    EXPECT_NEAR(dn.at(1, y), 2e-4 * 10 * (y + 4) / 4, 1e-12);
  }
  // A held bottom at 2 K moves the line.
  ASSERT_EQ(run({"-tol1e-12", "-dx0.1", "-dy0.1", "-x-3,3", "-y-4,1", "-bb2", "-op1"}).code,
            kExitOk);
  const Grid t2("c.pot");
  EXPECT_NEAR(t2.at(0, -2), 2 + 8 * 0.5, 1e-9);
}

TEST_F(PoissonTest, ElectrodesAndHeatersTogetherAddTheirChanges) {
  inputs("1\n2 4 4 0 30 2.2\n", "3\n0 0 1000 0.5 10 1\n0 -2.5 1000 0.5 0 1\n0 0 1000 0.5 10 2\n");
  ASSERT_EQ(run(with(kPlateGrid, {"-k1", "-bb0", "-op1"})).code, kExitOk);
  const Grid dn("c.ipf"), t("c.tem");
  // The heater at 10 K and the bottom side at 0 K: the temperature falls over 3 um.
  const double y = -1.0, temperature = 10 * (y + 3) / 3;
  EXPECT_NEAR(t.at(0, y), temperature, 1e-9);
  EXPECT_NEAR(dn.at(0, y), 7.986e-4 + 1e-4 * temperature, 1e-12);
}

// Every file of an electrode and heater run is the same, byte for byte, as the program wrote
// before its arrays and its writing changed (fixtures/poisson, made by that program).
TEST_F(PoissonTest, FilesStayByteIdentical) {
  const std::string fixtures = std::string(DIBX_FIXTURES) + "/poisson/";
  write_file("c.lyr", read_file(fixtures + "c.lyr"));
  write_file("c.src", read_file(fixtures + "c.src"));
  ASSERT_EQ(run({"-tol1e-12", "-dx0.5", "-dy0.4", "-x-4,4", "-y-3,1", "-bb0", "-op1", "-oe1"}).code,
            kExitOk);
  for (const char* name : {"c.ipf", "c.pot", "c.tem", "c.efx", "c.efy"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(name), read_file(fixtures + name));
  }
  // Written through a buffer handed on every few rows, a grid is still its text.
  Window w;
  ASSERT_TRUE(make_window(0, 3, 0, 2, 0.1, 0.1, w));
  Array<double> values(w.nodes());
  for (std::size_t p = 0; p < values.size(); ++p) values[p] = std::sin(0.37 * double(p)) * 1e-3;
  std::string error;
  ASSERT_TRUE(write_grid("g.txt", w, values, error, 100)) << error;
  EXPECT_EQ(read_file("g.txt"), grid_text(w, values));
}

TEST_F(PoissonTest, DefaultWindowCoversTheSourcesAndTheStack) {
  inputs("1\n5 4 4 0 30 2.2\n", "1\n2 0 4 0.5 1 1\n");
  ASSERT_EQ(run({"-dx1", "-dy1", "-bb0"}).code, kExitOk);
  const Grid dn("c.ipf");
  // Sources span [0, 4]: 20 um on each side; y from min(-5, -10) to 0.5 + 10.
  EXPECT_EQ(dn.ud.x.min, -20);
  EXPECT_EQ(dn.ud.x.max, 24);
  EXPECT_EQ(dn.ud.y.min, -10);
  EXPECT_EQ(dn.ud.y.max, 10);
}

TEST_F(PoissonTest, ExitCodesAndMessages) {
  struct Case {
    const char* name;
    std::string layers, sources;
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const std::string layer = "1\n2 4 4 0 30 2.2\n";
  const std::vector<Case> cases = {
      {"unknown option", layer, kPlates, {"-z1"}, kExitUsage, "unknown option '-z1'"},
      {"bad value", layer, kPlates, {"-dx0,5"}, kExitUsage, "bad value in option '-dx0,5'"},
      {"zero step", layer, kPlates, {"-dx0"}, kExitUsage, "bad grid"},
      {"reversed range", layer, kPlates, {"-x5,-5"}, kExitUsage, "bad grid"},
      {"beyond the node cap",
       layer,
       kPlates,
       {"-dx1e-4", "-dy1e-4", "-x0,10", "-y0,10"},
       kExitUsage,
       "bad grid"},
      {"beyond the caller's node cap",
       layer,
       kPlates,
       {"-dx1", "-dy1", "-x0,10", "-y0,10", "-n120"},
       kExitUsage,
       "11 x 11 nodes, more than -n120"},
      {"a node cap below four", layer, kPlates, {"-n3"}, kExitUsage, "bad value"},
      {"bad polarisation", layer, kPlates, {"-k2"}, kExitUsage, "bad value"},
      {"wrong header", "x\n", kPlates, {}, kExitBadInput, "expected 'ElectrodeLayerFormat1'"},
      {"count beyond the file",
       "3\n2 4 4 0 30 2.2\n",
       kPlates,
       {},
       kExitBadInput,
       "3 records announced"},
      {"zero permittivity", "1\n2 0 4 0 30 2.2\n", kPlates, {}, kExitBadInput, "record 1"},
      {"number with a comma", "1\n2 4,5 4 0 30 2.2\n", kPlates, {}, kExitBadInput, "record 1"},
      {"source type not an integer", layer, "1\n0 0 1 1 1 x\n", {}, kExitBadInput, "record 1"},
      {"nothing holds the potential",
       layer,
       "1\n100 0 1 1 5 1\n",
       {"-x-5,5", "-y-3,1"},
       kExitUndetermined,
       "nothing fixes the potential"},
      {"iteration cap", layer, kPlates, with(kPlateGrid, {"-m2"}), kExitIterationCap,
       "maximum iterations (2) exceeded"},
      {"a permittivity at the top of the number range", "1\n2 1e308 1e308 0 30 2.2\n", kPlates,
       kPlateGrid, kExitBreakdown, "numerical breakdown after 0 iterations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("c.lyr");
    inputs(c.layers, c.sources);
    write_file("c.ipf", "stale");
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.code != kExitUsage) {
      EXPECT_FALSE(std::filesystem::exists("c.ipf")) << "a failed run leaves no result";
    }
  }
  std::filesystem::remove("c.src");
  const Outcome missing = run({});
  EXPECT_EQ(missing.code, kExitBadInput);
  EXPECT_NE(missing.err.find("cannot read c.src"), std::string::npos) << missing.err;
}

TEST_F(PoissonTest, UnwritableResultExits35) {
  inputs("1\n2 4 4 0 30 2.2\n", kPlates);
  std::filesystem::create_directory("c.ipf");
  write_file("c.ipf/keep", "x");
  const Outcome r = run({"-dx0.5", "-dy0.5", "-x-5,5", "-y-3,1"});
  EXPECT_EQ(r.code, kExitUnwritable) << r.err;
}

TEST_F(PoissonTest, HelpStatesEquationsBoundariesUnitsAndCodes) {
  std::ostringstream out, err;
  EXPECT_EQ(run_program({"--help"}, out, err), kExitOk);
  for (const char* part : {"d/dx(epsx du/dx) + d/dy(epsy du/dy) = 0", "-1/2 n0^3 rx Ex 1e-6",
                           "dn = q T", "normal flux", "um", "pm/V", "harmonic mean", "multigrid",
                           "5e7 nodes", "37  nothing fixes"}) {
    EXPECT_NE(out.str().find(part), std::string::npos) << part;
  }
}

TEST_F(PoissonTest, NumbersIgnoreTheLocale) {
  test::CommaLocale comma;
  DIBX_NEED_COMMA_LOCALE(comma);
  inputs("1\n2 4 4 0 30 2.2\n", kPlates);
  ASSERT_EQ(run(with(kPlateGrid, {"-k1", "-dx0.25"})).code, kExitOk);
  const std::string text = read_file("c.ipf");
  EXPECT_EQ(text.find(','), std::string::npos);
  EXPECT_EQ(text.substr(0, text.find('\n')), "41 -5 5 0 OUTPUT_REAL_3D");
}

// A phase shifter: two electrodes at +-5 V on a buffer over a thick layer, the bottom held.
struct Shifter {
  Window w;
  std::vector<Layer> layers;
  Fixed fixed;
  Shifter(double dx, double dy, double eps_buffer, double eps_x, double eps_y) {
    EXPECT_TRUE(make_window(-20, 20, -10, 5, dx, dy, w));
    layers = {{1, eps_buffer, eps_buffer, 0, 0, 1.45}, {20, eps_x, eps_y, 30, 8, 2.14}};
    const std::vector<Source> sources = {{-6, 0, 8, 0.5, 5, 1}, {6, 0, 8, 0.5, -5, 1}};
    EXPECT_GT(fix_nodes(w, sources, false, {}, {}, {true, 0}, {}, fixed), 0u);
  }
  SolveResult solve(Preconditioner pc, Array<double>& u) const {
    return solve_field(w, layers, 1.0, fixed, 1e-10, 100000, pc, u);
  }
};

double largest_difference(const Array<double>& a, const Array<double>& b) {
  double worst = 0;
  for (std::size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
  return worst;
}

TEST(PoissonSolver, ThePreconditionersAgreeAndMultigridNeedsFewestIterations) {
  const Shifter s(0.2, 0.1, 3.9, 28, 43);
  Array<double> jacobi_u, mic_u, mg_u;
  const SolveResult jacobi = s.solve(Preconditioner::kJacobi, jacobi_u);
  const SolveResult mic = s.solve(Preconditioner::kIncompleteCholesky, mic_u);
  const SolveResult mg = s.solve(Preconditioner::kMultigrid, mg_u);
  ASSERT_TRUE(jacobi.converged);
  ASSERT_TRUE(mic.converged);
  ASSERT_TRUE(mg.converged);
  EXPECT_LT(mic.iterations * 3, jacobi.iterations);
  EXPECT_LE(mg.iterations, 20);
  EXPECT_LT(mg.iterations * 5, mic.iterations);
  // |r| <= 1e-10 |b| on a system whose solution is of order 5 V.
  EXPECT_LT(largest_difference(mic_u, jacobi_u), 1e-7);
  EXPECT_LT(largest_difference(mg_u, mic_u), 1e-7);
}

TEST(PoissonSolver, MultigridIterationsStayFlatWithJumpsAnisotropyAndSize) {
  // Reference: isotropic material and grid.
  Array<double> u, v;
  const SolveResult plain = Shifter(0.2, 0.2, 1, 1, 1).solve(Preconditioner::kMultigrid, u);
  ASSERT_TRUE(plain.converged);
  struct Case {
    const char* name;
    double dx, dy, eps_buffer, eps_x, eps_y;
    int more;  // iterations allowed beyond the reference
  };
  const Case cases[] = {
      {"1:40 jump", 0.2, 0.2, 1, 40, 40, 0},
      {"1:40 jump, dy = dx/8", 0.8, 0.1, 1, 40, 40, 0},
      {"1:40 jump, dx = dy/8", 0.1, 0.8, 1, 40, 40, 0},
      {"four times the nodes", 0.1, 0.1, 3.9, 28, 43, 0},
      // A layer coupled 40 times more strongly along y than the isotropic cover: one halving
      // direction cannot suit both regions, so the count rises, but stays bounded.
      {"1:40 anisotropic layer", 0.2, 0.2, 3.9, 1, 40, plain.iterations},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shifter s(c.dx, c.dy, c.eps_buffer, c.eps_x, c.eps_y);
    const SolveResult mg = s.solve(Preconditioner::kMultigrid, u);
    ASSERT_TRUE(mg.converged);
    EXPECT_LE(mg.iterations, plain.iterations + c.more);
    const SolveResult mic = s.solve(Preconditioner::kIncompleteCholesky, v);
    ASSERT_TRUE(mic.converged);
    EXPECT_LT(largest_difference(u, v), 1e-7);
  }
}

}  // namespace
}  // namespace dibx::poisson
