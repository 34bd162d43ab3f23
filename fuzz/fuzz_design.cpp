// Fuzz target: the design file reader, the writer on whatever the reader accepts, and the full
// read with layout resolution (and flattening when the design holds circuit references).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "circuit/lifetime.h"
#include "design/reader.h"
#include "design/writer.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/settings.h"

namespace {

// Capacities far below the defaults: every design starts with small tables (most of a run's
// time would otherwise go to clearing tables of thousands of rows an input of a few kilobytes
// never fills), and inputs reach the "maximum ... exceeded" paths and the budgets of sampled
// functions and flat designs.
constexpr char kSettings[] =
    "[MORVEL]\nMAX_SYMBOLS=512\nMAX_PATHWAYS=16\nMAX_MONITORS=16\nMAX_LAUNCHFIELDS=8\n"
    "MAX_LAYERS=64\nMAX_LAYERTABLES=8\nMAX_INDEXTENSORS=8\nMAX_USERFUNCTIONS=16\nMAX_MODES=16\n"
    "MAX_USERFUNCTION_SAMPLES=65536\nMAX_FLAT_COMPONENTS=20000\n";

// A private directory on the data path, so that a design may refer to itself as "fuzz.ind",
// in memory where there is a memory file system; it also holds the settings. Removed at exit.
struct Scratch {
  std::string path;
  ~Scratch() {
    if (path.empty()) return;
    for (const char* file : {"/fuzz.ind", "/fuzz.ini"}) std::remove((path + file).c_str());
    rmdir(path.c_str());
  }
};

const std::string& scratch_directory() {
  static Scratch scratch = [] {
    for (const char* base : {"/dev/shm", "/tmp"}) {
      std::string pattern = std::string(base) + "/dibx-fuzz-design-XXXXXX";
      if (mkdtemp(pattern.data())) return Scratch{pattern};
    }
    return Scratch{};
  }();
  return scratch.path;
}

void use_small_capacities(const std::string& dir) {
  if (dir.empty()) return;
  const std::string ini = dir + "/fuzz.ini";
  std::FILE* file = std::fopen(ini.c_str(), "wb");
  if (!file) return;
  std::fputs(kSettings, file);
  std::fclose(file);
  dibx::set_ini_file(ini.c_str(), "VORTA");
}

// Device and process files would make the reader wait or read without end: not what is
// tested here.
bool names_special_files(std::string_view text) {
  for (std::string_view part : {"/dev", "/proc", "/sys"}) {
    if (text.find(part) != std::string_view::npos) return true;
  }
  return false;
}

void read_and_write_back(const std::string& text) {
  dibx::reader_state().read_only = 1;  // the file alone: no layout resolution
  dibx::CircuitPtr circuit(dibx::circuit_create());
  const bool read = circuit && dibx::circuit_load_text(circuit.get(), "fuzz.ind", text);
  dibx::reader_state().read_only = 0;
  if (!read) return;
  // What was read is written and read again. Texts the format cannot carry (line ends,
  // "#", NUL bytes inside values) may make the second read fail; it must not crash.
  const std::string written =
      dibx::run_trapped([&] { return dibx::circuit_write_text(*circuit); }, std::string("\x01"));
  if (written != "\x01") {
    dibx::reader_state().read_only = 1;
    dibx::CircuitPtr again(dibx::circuit_create());
    if (again) dibx::circuit_load_text(again.get(), "written.ind", written);
    dibx::reader_state().read_only = 0;
  }
}

void read_resolved(const std::string& dir, const std::string& text) {
  const std::string path = dir + "/fuzz.ind";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  dibx::set_data_path(dir.c_str());
  dibx::CircuitPtr circuit(dibx::circuit_read(path.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    dibx::set_log_file("/dev/null");
    use_small_capacities(scratch_directory());
    return true;
  }();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  read_and_write_back(text);
  const std::string& dir = scratch_directory();
  if (!dir.empty() && !names_special_files(text)) read_resolved(dir, text);
  return 0;
}
