// Fuzz target: the field-file reader (radial line profiles turned into planes, plane data
// kept) on any file, then sampling of the plane it built. The first byte picks the azimuthal
// order (-3 .. 3) and whether size failures are reported.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fdtd/field_file.h"
#include "runtime/error.h"
#include "symbols/userdata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    dibx::set_log_file("/dev/null");
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);  // the reader's messages
    (void)quiet;
    return "/tmp/dibx-fuzz-fieldfile-" + std::to_string(getpid()) + ".dat";
  }();
  if (size == 0) return 0;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  const int order = data[0] % 7 - 3;
  const int report = (data[0] / 7) % 2;
  dibx::UserData ud;
  dibx::userdata_init(&ud);
  const int ok =
      dibx::run_trapped([&] { return dibx::read_field_file(path.c_str(), &ud, order, report); }, 0);
  if (ok) {
    const double probes[] = {-1e300, -2.5, -0.5, 0, 0.25, 1, 3.5, 1e300};
    for (double x : probes) {
      for (double y : probes) dibx::userdata_value2(&ud, x, y);
    }
  }
  dibx::userdata_free(&ud);
  std::remove(path.c_str());
  return 0;
}
