/*
 * Path text helpers and the lookup of the suite's directories. Each directory lookup tries its
 * environment variable first and only then falls back to paths built from a program directory.
 * Directories are returned with a trailing separator, or empty, so callers can append a file name
 * directly. Changing the current directory affects the whole process, and with it every relative
 * path used later.
 */
#include "runtime/paths.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "runtime/environment.h"
#include "runtime/files.h"

namespace dibx {
namespace {

bool is_separator(char c) noexcept { return c == '/' || c == '\\'; }

// The environment value `name` with a trailing separator; empty when unset.
std::string env_directory(const char* name) {
  const char* value = env_text(name);
  std::string dir = value ? value : "";
  add_trailing_separator(dir);
  return dir;
}

}  // namespace

bool has_separator(std::string_view path) noexcept {
  return path.find_first_of("/\\") != std::string_view::npos;
}

void add_trailing_separator(std::string& dir) {
  if (!dir.empty() && !is_separator(dir.back())) dir += '/';
}

const char* file_name_part(const char* path) noexcept {
  if (!path) return nullptr;
  const char* part = path;
  // A colon counts here though it is no separator elsewhere, so "C:a.txt" gives "a.txt".
  for (const char* p = path; *p; ++p)
    if (is_separator(*p) || *p == ':') part = p + 1;
  return part;
}

int change_directory(const char* path) {
  if (!path || path[0] == '\0') return 0;
  return ::chdir(path) == 0 ? 1 : 0;
}

int change_to_file_directory(const char* path) {
  if (!path) return 0;
  std::string dir(path, static_cast<std::size_t>(file_name_part(path) - path));
  if (dir.empty()) return 0;
  // "sub/a.txt" changes to "sub", while "/a.txt" keeps "/" and "C:/a.txt" keeps "C:/"; stripping
  // the root would leave an empty path, which change_directory refuses.
  if (dir.size() > 1 && is_separator(dir.back()) && dir[dir.size() - 2] != ':') dir.pop_back();
  return change_directory(dir.c_str());
}

std::string module_directory() {
  std::error_code ec;
  // The error_code overload reports a failed read through ec instead of throwing, and the result
  // is then empty.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  std::string dir = exe.parent_path().string();
  add_trailing_separator(dir);
  return dir;
}

std::string program_directory() {
  if (env_text("VORTA_PROGRAMPATH")) return env_directory("VORTA_PROGRAMPATH");
  return module_directory();
}

std::string plot_directory(const std::string& program_dir) {
  if (env_text("VPLOTDIR")) return env_directory("VPLOTDIR");
  // program_dir is joined as it stands, so it must bring its own trailing separator; an empty one
  // makes the path relative to the current directory.
  const std::string parent_form = program_dir + "../VPLOTDIR/";
  if (file_exists((parent_form + "PLOT.CH0").c_str())) return parent_form;
  if (file_exists((program_dir + "PLOT.CH0").c_str())) return program_dir;
  // With PLOT.CH0 in neither place the answer is still a path, so a non-empty result does not
  // prove that the file exists.
  return parent_form;
}

std::string help_directory(const std::string& program_dir, const char* help_file) {
  if (env_text("VORTA_HELPPATH")) return env_directory("VORTA_HELPPATH");
  const std::string file = help_file && help_file[0] ? help_file : "traven.hlp";
  const std::string parent_form = program_dir + "../help/";
  if (file_exists((parent_form + file).c_str())) return parent_form;
  if (file_exists((program_dir + file).c_str())) return program_dir;
  // Unlike plot_directory, a failed search gives an empty string, which leaves a file name
  // appended to it relative to the current directory.
  return {};
}

}  // namespace dibx
