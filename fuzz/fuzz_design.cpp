// Fuzz target: the design file reader, and the writer on whatever the reader accepts.
#include <cstdint>
#include <string>

#include "circuit/lifetime.h"
#include "design/reader.h"
#include "design/writer.h"
#include "runtime/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool no_log = [] {
    dibx::set_log_file("/dev/null");
    return true;
  }();
  (void)no_log;
  dibx::reader_state().read_only = 1;  // the file alone: no layout resolution
  dibx::CircuitPtr circuit(dibx::circuit_create());
  if (!circuit) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (dibx::circuit_load_text(circuit.get(), "fuzz.ind", text)) {
    // What was read is written and read again. Texts the format cannot carry (line ends,
    // "#", NUL bytes inside values) may make the second read fail; it must not crash.
    const std::string written =
        dibx::run_trapped([&] { return dibx::circuit_write_text(*circuit); }, std::string("\x01"));
    if (written != "\x01") {
      dibx::CircuitPtr again(dibx::circuit_create());
      if (again) dibx::circuit_load_text(again.get(), "written.ind", written);
    }
  }
  return 0;
}
