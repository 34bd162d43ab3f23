// The field solver's multigrid preconditioner on grids of every parity and shape.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tools/poisson/multigrid.h"
#include "tools/poisson/solver.h"

namespace dibx::poisson {
namespace {

// An electrode at 1 V in the middle of a two-layer stack (1:40), the bottom side held at 0.
struct Case {
  const char* name;
  // The window runs from 0 to x1 across and from y0 up to 1, with steps dx and dy.
  double x1, y0, dx, dy;
};

struct Grid {
  Window w;
  // The second layer is 20 thick, so it reaches below the bottom of every window in kCases.
  std::vector<Layer> layers = {{1, 1, 1, 0, 0, 1}, {20, 40, 40, 0, 0, 1}};
  Fixed fixed;
  explicit Grid(const Case& c) {
    EXPECT_TRUE(make_window(0, c.x1, c.y0, 1, c.dx, c.dy, w));
    // Centred in the window and a quarter of its width: for x1 = 8 it covers 3 to 5.
    const std::vector<Source> electrode = {{c.x1 / 2, 0, c.x1 / 4, 0.2, 1, 1}};
    fix_nodes(w, electrode, false, {}, {}, {true, 0}, {}, fixed);
  }
};

// Node counts are extent / step + 1: 7.75 / 0.25 + 1 = 32 across and 3.75 / 0.25 + 1 = 16 up.
const Case kCases[] = {
    {"2 x 2", 1, 0, 1, 1},
    {"3 x 5 (coarsest only)", 2, -3, 1, 1},
    {"33 x 17", 8, -3, 0.25, 0.25},
    {"32 x 16", 7.75, -2.75, 0.25, 0.25},
    {"2 x 401 (halved along y only)", 1, -3, 1, 0.01},
    {"400 x 3 (halved along x only)", 39.9, -1, 0.1, 1},
    {"65 x 129, dy = dx/8", 8, -3, 0.125, 1.0 / 32},
};

TEST(PoissonMultigrid, VCycleIsSymmetricAndPositiveDefinite) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-1, 1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Grid g(c);
    const FieldSystem s = assemble_field(g.w, g.layers, 1.0, g.fixed);
    Multigrid mg(s.a);
    Array<double> u = s.a.vector(), v = s.a.vector(), mu = s.a.vector(), mv = s.a.vector();
    const std::size_t n = s.a.nodes();
    for (std::size_t k = 0; k < n; ++k) {
      s.a.at(u)[k] = uniform(random);
      s.a.at(v)[k] = uniform(random);
    }
    mg.apply(s.a.at(u), s.a.at(mu));
    mg.apply(s.a.at(v), s.a.at(mv));
    const double uv = dot(s.a.at(mu), s.a.at(v), n), vu = dot(s.a.at(u), s.a.at(mv), n);
    // Entries lie within -1..1, so the length of v is at most sqrt(n). The tolerance is therefore
    // relative to the largest value the product could have.
    EXPECT_NEAR(uv, vu, 1e-12 * std::sqrt(dot(s.a.at(mu), s.a.at(mu), n) * n));
    // Conjugate gradients need a preconditioner that is both symmetric and positive definite.
    EXPECT_GT(dot(s.a.at(mu), s.a.at(u), n), 0.0);
    EXPECT_GT(dot(s.a.at(mv), s.a.at(v), n), 0.0);
  }
}

TEST(PoissonMultigrid, SolvesEveryGridShapeLikeIncompleteCholesky) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Grid g(c);
    Array<double> mg_u, mic_u;
    const SolveResult mg =
        solve_field(g.w, g.layers, 1.0, g.fixed, 1e-10, 1000, Preconditioner::kMultigrid, mg_u);
    const SolveResult mic = solve_field(g.w, g.layers, 1.0, g.fixed, 1e-10, 1000,
                                        Preconditioner::kIncompleteCholesky, mic_u);
    ASSERT_TRUE(mg.converged);
    ASSERT_TRUE(mic.converged);
    // One bound for all shapes; only multigrid is held to it.
    EXPECT_LE(mg.iterations, 15);
    for (std::size_t k = 0; k < mg_u.size(); ++k) ASSERT_NEAR(mg_u[k], mic_u[k], 1e-8) << k;
  }
}

}  // namespace
}  // namespace dibx::poisson
