// The example results: the closed-form crystal and cavity models against known results, and
// every file written for the shipped examples read back by the descriptor of its entry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dataindex/describe_entry.h"
#include "host/index_file.h"
#include "results/descriptor.h"
#include "results/result_file.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/examples/example_files.h"
#include "tools/examples/planar_optics.h"

namespace dibx::examples {
namespace {

// A quarter-wave stack for the Bragg frequency f_B = 0.5 (lengths in units of λ_B = 2Λ).
Bilayer quarter_wave(double n1, double n2) { return {n1, n2, 0.25 / n1, 0.25 / n2}; }

TEST(CrystalBands, QuarterWaveStackGapsWhereTheClosedFormSays) {
  const double indices[][2] = {{2.3, 1.45}, {3.5, 2.9}, {1.5, 1.45}, {1.45, 3.48}};
  for (const auto& n : indices) {
    const Bilayer stack = quarter_wave(n[0], n[1]);
    SCOPED_TRACE(std::to_string(n[0]) + " / " + std::to_string(n[1]));
    const double bragg = stack.period() / 1.0;  // Λ / λ_B
    // First gap: centred on the design frequency, relative width (4/π) asin(|n1−n2|/(n1+n2)).
    const double lo = band_range(stack, 1).hi, hi = band_range(stack, 2).lo;
    EXPECT_NEAR(0.5 * (lo + hi), bragg, 1e-12);
    EXPECT_NEAR((hi - lo) / bragg,
                4 / std::numbers::pi * std::asin(std::fabs(n[0] - n[1]) / (n[0] + n[1])), 1e-12);
    // At the gap's edges the Bloch cosine is −1, inside it below −1.
    EXPECT_NEAR(bloch_cosine(stack, lo), -1, 1e-12);
    EXPECT_NEAR(bloch_cosine(stack, hi), -1, 1e-12);
    EXPECT_LT(bloch_cosine(stack, bragg), -1);
    // A quarter-wave stack has no second gap: bands 2 and 3 touch at twice the design frequency.
    EXPECT_NEAR(band_range(stack, 2).hi, 2 * bragg, 1e-12);
    EXPECT_NEAR(band_range(stack, 3).lo, 2 * bragg, 1e-12);
  }
  // Off the quarter-wave condition the second gap opens, with the edges on |D| = 1.
  const Bilayer detuned{2.3, 1.45, 0.1, 0.3};
  const double lo = band_range(detuned, 2).hi, hi = band_range(detuned, 3).lo;
  EXPECT_GT(hi - lo, 1e-3);
  EXPECT_NEAR(bloch_cosine(detuned, lo), 1, 1e-12);
  EXPECT_NEAR(bloch_cosine(detuned, hi), 1, 1e-12);
  EXPECT_GT(bloch_cosine(detuned, 0.5 * (lo + hi)), 1);
}

// Every band point solves the dispersion relation; inside a band the frequency is continuous
// and monotonic (odd bands rise towards the zone edge, even ones fall); the group speed is the
// slope of the band, and the first band starts on the light line of the average medium.
TEST(CrystalBands, BandsSolveTheDispersionRelationContinuouslyAndMonotonically) {
  const Bilayer crystals[] = {quarter_wave(2.3, 1.45), {3.48, 1.0, 0.3, 0.7}, {1.6, 2.4, 0.6, 0.1}};
  constexpr int kPoints = 401;
  for (const Bilayer& c : crystals) {
    for (int band = 1; band <= 6; ++band) {
      SCOPED_TRACE("n1 " + std::to_string(c.n1) + " band " + std::to_string(band));
      const double dk = 0.5 / (kPoints - 1);
      double previous = band_frequency(c, band, 0);
      for (int i = 0; i <= kPoints - 1; ++i) {
        const double k = i * dk;
        const double f = band_frequency(c, band, k);
        ASSERT_NEAR(bloch_cosine(c, f), std::cos(2 * std::numbers::pi * k), 1e-9) << "k " << k;
        if (i > 0) {
          const double step = f - previous;
          ASSERT_GT(band % 2 ? step : -step, 0) << "k " << k;
          ASSERT_LT(std::fabs(step), 2 * dk / std::min(c.n1, c.n2)) << "k " << k;  // v < c/n_min
        }
        if (i > 0 && i < kPoints - 1) {
          const double slope =
              (band_frequency(c, band, k + 1e-6) - band_frequency(c, band, k - 1e-6)) / 2e-6;
          ASSERT_NEAR(group_speed(c, band, k), std::fabs(slope), 1e-5 * (1 + std::fabs(slope)))
              << "k " << k;
        }
        previous = f;
      }
    }
    const double eps = (c.n1 * c.n1 * c.d1 + c.n2 * c.n2 * c.d2) / c.period();
    EXPECT_NEAR(group_speed(c, 1, 0), 1 / std::sqrt(eps), 1e-5);
    EXPECT_NEAR(group_speed(c, 1, 0.5), 0, 1e-9);  // a band edge at an open gap
  }
}

TEST(PlanarCavity, MirrorsAndModesFollowTheClosedForms) {
  const Bilayer stack = quarter_wave(2.3, 1.45);
  const double bragg = stack.period();
  for (int periods : {1, 4, 8}) {
    SCOPED_TRACE(periods);
    // At the Bragg frequency a stack on a medium n_s shows the admittance (n1/n2)^2N n_s.
    const double y = std::pow(2.3 / 1.45, 2 * periods) * 1.0;
    EXPECT_NEAR(mirror_reflectance(stack, periods, 1.45, 1.0, bragg),
                std::pow((1.45 - y) / (1.45 + y), 2), 1e-12);
  }
  // A spacer of ten half waves: the tenth resonance sits on the Bragg frequency, the Q of the
  // photon lifetime and of the line width agree for good mirrors, and the Q is highest inside
  // the stop band.
  const PlanarCavity cavity{stack, 8, 1.45, 10 * 0.5 / 1.45, 1.0};
  const CavityMode centre = cavity_mode(cavity, 10);
  EXPECT_NEAR(centre.f, bragg, 1e-12);
  EXPECT_GT(centre.reflectance, 0.99);
  EXPECT_NEAR(centre.q_decay / centre.q_fwhm, 1, 1e-4);
  EXPECT_GT(centre.q_decay, 10 * cavity_mode(cavity, 5).q_decay);
  // The emission rate peaks at (1 + R)/(1 − R) on a resonance and drops below 1 between them.
  const double r = centre.reflectance;
  EXPECT_NEAR(emission_rate(cavity, centre.f), (1 + r) / (1 - r), 1e-6 * (1 + r) / (1 - r));
  EXPECT_LT(emission_rate(cavity, centre.f + 0.5 * cavity.free_spectral_range()), 0.01);
}

// The indexes of the shipped examples (and the crystal with both polarizations and filtered
// twins) list files that the example writer produces and the reader takes back with the
// descriptor of each entry; the values are the model's.
TEST(ExampleResults, EveryListedFileReadsBackWithItsDescriptor) {
  test::TempDir dir;
  const std::string examples = DIBX_SOURCE_DIR "/examples/";
  ExampleModel model;
  std::string error;
  ASSERT_TRUE(read_example_model(examples + "crystal1d.ind", model, error)) << error;
  struct Run {
    const char* name;
    std::vector<std::string> index_args;
    std::size_t files;
  };
  const Run runs[] = {
      {"crystal1d", {examples + "crystal1d.ind"}, 4},
      {"both", {examples + "crystal1d.ind", "pbg_polarization=2", "pbg_meas_filter=1"}, 10},
      {"serate", {examples + "serate.ind"}, 4},
      {"cw", {examples + "serate.ind", "serate_tmode=0"}, 4},
      {"qscout", {examples + "qscout.ind", "--family", "qscout"}, 1},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const std::string prefix = dir.file(run.name);
    cli::Args args = {"index", "--prefix", prefix};
    args.insert(args.end(), run.index_args.begin(), run.index_args.end());
    ASSERT_EQ(test::run_cli(args).status, 0);
    std::vector<std::string> written;
    ASSERT_TRUE(write_example_results(model, prefix, written, error)) << error;
    EXPECT_EQ(written.size(), run.files);

    dataindex::IndexFile index;
    ASSERT_TRUE(dataindex::read_index_file(dataindex::index_path(prefix), index, error));
    for (const dataindex::Entry& e : index.entries) {
      const std::string text =
          describe_entry(e.code, index.prefix, e.has_info ? e.info.c_str() : nullptr);
      SCOPED_TRACE(text);
      Descriptor d;
      ASSERT_TRUE(parse_descriptor(text, d, error)) << error;
      ResultTable table;
      ASSERT_TRUE(read_result(d, d.fname, table, error)) << error;
      EXPECT_EQ(table.header_lines > 0, d.skip_header);
      if (d.code == 2003 || d.code == 2004) {
        ASSERT_EQ(table.curves.size(), 4u);
        ASSERT_EQ(table.x.size(), 41u);
        EXPECT_EQ(table.curves[1].name, d.code == 2003 ? "eigs 2" : "filtered eigs 2");
        for (std::size_t r = 0; r < table.x.size(); r += 10) {
          EXPECT_NEAR(table.curves[1].values[r], band_frequency(model.crystal, 2, table.x[r]),
                      1e-9);
        }
      }
      if (d.code == 2002) {  // the first gap of the quarter-wave stack, at the design frequency
        const double bragg = model.crystal.period() / 1.55;
        EXPECT_NEAR(table.curves[4].values[0], bragg, 1e-9);
      }
      if (d.code == 2801) {
        ASSERT_EQ(table.curves.size(), 9u);
        EXPECT_EQ(table.curves[2].name, "Q_{decay}");
      }
    }
  }
}

TEST(ExampleResults, EntriesWithoutAModelAndBadDesignsAreErrors) {
  test::TempDir dir;
  const std::string design = DIBX_SOURCE_DIR "/examples/crystal1d.ind";
  const std::string prefix = dir.file("parity");
  ASSERT_EQ(test::run_cli({"index", design, "--prefix", prefix, "pbg_measure_parity=1"}).status, 0);
  ExampleModel model;
  std::string error;
  ASSERT_TRUE(read_example_model(design, model, error)) << error;
  std::vector<std::string> written;
  EXPECT_FALSE(write_example_results(model, prefix, written, error));
  EXPECT_EQ(error, prefix + "_parity_x_TE.dat: no closed-form model for entry code 2023");

  EXPECT_FALSE(read_example_model(DIBX_SOURCE_DIR "/examples/band.ind", model, error));
  EXPECT_NE(error.find("the symbol n1 (a layer's index) is missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace dibx::examples
