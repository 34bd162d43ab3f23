// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/lifetime.h"
#include "host/data_index.h"
#include "runtime/error.h"

namespace dibx::test {

// A fresh directory, removed with everything in it at the end of the test. The log file of
// the library is pointed into it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dibx-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    log_ = (path_ / "log.txt").string();
    set_log_file(log_.c_str());
  }
  ~TempDir() {
    reset_error_state();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::string& log_path() const { return log_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string log_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The design files (".ind") of the folder `dir`, sorted by name.
inline std::vector<std::string> design_files(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".ind") files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Records every DataIndex operation as a line: "new", "prefix P", "entry C info" (info "\N"
// when null), "end".
class IndexRecorder {
 public:
  IndexRecorder() {
    dataindex::set_observer([this](const dataindex::Event& e) {
      switch (e.kind) {
        case dataindex::Event::kConstruct:
          calls.push_back("new");
          break;
        case dataindex::Event::kSetPrefix:
          calls.push_back("prefix " + e.text);
          break;
        case dataindex::Event::kAddEntry:
          calls.push_back("entry " + std::to_string(e.code) + " " +
                          (e.has_info ? e.text : std::string("\\N")));
          break;
        case dataindex::Event::kDestroy:
          calls.push_back("end");
          break;
      }
    });
  }
  ~IndexRecorder() { dataindex::set_observer({}); }
  std::vector<std::string> calls;
};

// Lets no file of this process grow beyond `bytes` while the object lives, as a full disk
// would stop it: writes beyond fail with EFBIG (the signal that would end the process is
// ignored). Works for every user, root included.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*handler_)(int) = nullptr;
};

// True when permissions do not stop this process (root): tests of unwritable directories
// skip then.
inline bool permissions_ignored() { return geteuid() == 0; }

// Switches the C library's numeric conventions to a locale with a decimal comma while the
// object lives, as a host process may. Uses an installed German or French locale, or builds
// de_DE.UTF-8 once with localedef into a cache in the temporary directory. active() is false
// when neither works (tests then skip).
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
      if (use(name)) return;
    namespace fs = std::filesystem;
    const fs::path cache = fs::temp_directory_path() / "dibx-test-locales";
    std::error_code ec;
    if (!fs::exists(cache / "de_DE.UTF-8" / "LC_NUMERIC", ec)) {
      std::string building = cache.string() + ".XXXXXX";
      if (!mkdtemp(building.data())) return;
      const std::string command =
          "localedef -i de_DE -f UTF-8 '" + building + "/de_DE.UTF-8' >/dev/null 2>&1";
      if (std::system(command.c_str()) == -1) return;
      fs::rename(building, cache, ec);  // another test may have been first: keep its cache
      if (ec) fs::remove_all(building, ec);
    }
    setenv("LOCPATH", cache.c_str(), 1);
    use("de_DE.UTF-8");
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool active() const { return active_; }

 private:
  bool use(const char* name) {
    if (!std::setlocale(LC_NUMERIC, name)) return false;
    active_ = std::localeconv()->decimal_point[0] == ',';
    if (!active_) std::setlocale(LC_NUMERIC, "C");
    return active_;
  }
  bool active_ = false;
};

#define DIBX_NEED_COMMA_LOCALE(locale)                                                   \
  if (!(locale).active())                                                                \
  GTEST_SKIP() << "no locale with a decimal comma is installed and localedef could not " \
                  "build de_DE.UTF-8"

// A design built in memory from NAME=VALUE pairs (numbers as numbers, other texts as texts).
CircuitPtr make_design(const std::vector<std::string>& assignments);

// Runs `work`, expecting it to raise exactly `message` through raise_error under a trap.
template <class Work>
void expect_error(Work&& work, const std::string& message) {
  testing::internal::CaptureStdout();
  const bool ok = run_trapped(
      [&] {
        work();
        return true;
      },
      false);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok) << "no error raised; expected: " << message;
  EXPECT_EQ(printed, "\nError: " + message + "\n");
}

}  // namespace dibx::test
