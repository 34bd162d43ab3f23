// dibx_example_results: writes the result files of example runs from closed-form models, so
// that the indexes of the shipped examples point at real data.
//
//   dibx_example_results --design DESIGN.ind PREFIX...
//
// DESIGN.ind defines the crystal (n1, d1, n2, d2) and its cavity; each PREFIX names a run
// whose data index (PREFIX.dataindex, written by `dataindexbx index`) lists the files to write.
#include <iostream>
#include <string>
#include <vector>

#include "tools/examples/example_files.h"

int main(int argc, char** argv) {
  std::string design;
  std::vector<std::string> prefixes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--design" && i + 1 < argc) {
      design = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      prefixes.push_back(a);
    } else {
      design.clear();
      break;
    }
  }
  if (design.empty() || prefixes.empty()) {
    std::cerr << "usage: dibx_example_results --design DESIGN.ind PREFIX...\n";
    return 2;
  }
  dibx::examples::ExampleModel model;
  std::string error;
  if (!dibx::examples::read_example_model(design, model, error)) {
    std::cerr << "dibx_example_results: " << error << '\n';
    return 1;
  }
  for (const std::string& prefix : prefixes) {
    std::vector<std::string> written;
    const bool ok = dibx::examples::write_example_results(model, prefix, written, error);
    for (const std::string& path : written) std::cout << "wrote " << path << '\n';
    if (!ok) {
      std::cerr << "dibx_example_results: " << error << '\n';
      return 1;
    }
  }
  return 0;
}
