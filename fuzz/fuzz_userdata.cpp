// Fuzz target: the user data reader on any file, then interpolation of whatever it accepted.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/error.h"
#include "symbols/userdata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Set up once, on the first call, and reused for later inputs. The process id in the name keeps
  // parallel fuzz processes from writing over each other's file.
  static const std::string path = [] {
    dibx::set_log_file("/dev/null");
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);  // the reader's messages
    (void)quiet;
    return "/tmp/dibx-fuzz-userdata-" + std::to_string(getpid()) + ".dat";
  }();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  dibx::UserData ud;
  dibx::userdata_init(&ud);
  // The first byte doubles as the boundary choice: an even byte gives 1, an odd one 2 (7 gives 1 +
  // 7 % 2 = 2).
  if (size > 0) ud.boundary = 1 + data[0] % 2;
  const int ok = dibx::run_trapped([&] { return dibx::userdata_read(&ud, path.c_str()); }, 0);
  if (ok) {
    // The same values serve as x and y, so x - y also covers 0 and 2e300.
    const double probes[] = {-1e300, -1.5, -0.5, 0, 0.25, 1, 2.5, 1e300};
    for (double x : probes) {
      for (double y : probes) {
        dibx::userdata_value1(&ud, x);
        dibx::userdata_value2(&ud, x, y);
        dibx::userdata_value3(&ud, x, y, x - y);
      }
    }
  }
  dibx::userdata_free(&ud);
  std::remove(path.c_str());
  return 0;
}
