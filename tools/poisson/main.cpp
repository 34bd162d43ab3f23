#include <iostream>

#include "tools/poisson/program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return dibx::poisson::run_program(args, std::cout, std::cerr);
}
