/*
 * Builds a circuit by passing each text to cli::assign_symbol; a refused text fails the test, yet
 * later ones are still applied.
 */
#include "tests/test_support.h"

#include "tools/design_args.h"

namespace dibx::test {

CircuitPtr make_design(const std::vector<std::string>& assignments) {
  CircuitPtr design(circuit_create());
  for (const std::string& a : assignments) {
    std::string error;
    EXPECT_TRUE(cli::assign_symbol(*design, a, error)) << error;
  }
  return design;
}

}  // namespace dibx::test
