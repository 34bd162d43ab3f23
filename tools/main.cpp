#include <iostream>

#include "tools/cli.h"

int main(int argc, char** argv) {
  dibx::cli::Args args(argv + 1, argv + argc);
  return dibx::cli::run(args, {std::cout, std::cerr});
}
