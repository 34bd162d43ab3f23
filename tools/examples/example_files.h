// The example result files of a run, computed from closed-form models: for every entry of a
// run's data index, the file its descriptor names, in the layout the descriptor gives (the
// header when it says header=[skip], the abscissa column when its roles start with X, as
// many ordinate columns as num_cols and rows as num_rows).
#pragma once

#include <string>
#include <vector>

#include "tools/examples/planar_optics.h"

namespace dibx::examples {

// The crystal and the cavity an example design defines.
struct ExampleModel {
  Bilayer crystal;
  PlanarCavity cavity;
};

// Reads the model from a design's symbols: the layers n1, d1, n2, d2 (required; lengths in
// the design's unit) and the cavity of that crystal: cavity_length (default ten half waves of
// the Bragg wavelength in the n2 spacer), cavity_periods (default 4) in air. False with
// `error` when the design cannot be read or a layer symbol is missing or not positive.
bool read_example_model(const std::string& design_file, ExampleModel& out, std::string& error);

// Rows of the spectra (over the first stop band, 0.5 to 1.5 times the Bragg frequency): the
// narrowest line (Q about 200) gets some 18 points across its full width.
inline constexpr int kSpectrumRows = 4001;

// Writes the files that the data index of `prefix` lists (each replaced atomically) and appends
// their paths to `written`. Band files (eigenvalues, group velocity, gaps table, band
// separation) come from the crystal, the emission spectra and the Q-factor scan from the
// cavity. False with `error` at the first entry without a model here (another measurement) or
// a file that cannot be written.
bool write_example_results(const ExampleModel& model, const std::string& prefix,
                           std::vector<std::string>& written, std::string& error);

}  // namespace dibx::examples
