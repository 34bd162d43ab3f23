#include <signal.h>

#include <iostream>

#include "runtime/process.h"
#include "tools/cli.h"

namespace {

// A host ended by a signal first ends the solver it waits for (its process group), then dies
// of the same signal.
extern "C" void end_with_child(int signal_number) {
  dibx::end_waited_child();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

int main(int argc, char** argv) {
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = end_with_child;
    sigemptyset(&action.sa_mask);
    ::sigaction(s, &action, nullptr);
  }
  dibx::cli::Args args(argv + 1, argv + argc);
  const dibx::cli::Io io{std::cout, std::cerr};
  dibx::cli::place_log();
  return dibx::cli::finish_output(dibx::cli::run(args, io), io);
}
