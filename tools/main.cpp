#include <iostream>

#include "tools/cli.h"

int main(int argc, char** argv) {
  dibx::cli::Args args(argv + 1, argv + argc);
  const dibx::cli::Io io{std::cout, std::cerr};
  dibx::cli::place_log();
  return dibx::cli::finish_output(dibx::cli::run(args, io), io);
}
