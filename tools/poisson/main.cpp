#include <signal.h>
#include <sys/prctl.h>

#include <iostream>
#include <new>

#include "tools/poisson/program.h"

int main(int argc, char** argv) {
  // The solver works for the program that started it: it ends when that program does.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return dibx::poisson::run_program(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // A grid below the node cap may still not fit this machine's memory.
    std::cerr << "poisson: out of memory for this grid\n";
    return dibx::poisson::kExitUsage;
  }
}
