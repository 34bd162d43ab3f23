#include "runtime/ini_file.h"

#include <cerrno>
#include <filesystem>

#include "runtime/environment.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace dibx {
namespace {

// Blanks around names and values; a stray "\r" (not before "\n") counts as one.
bool is_blank_or_cr(char c) noexcept { return is_blank(c) || c == '\r'; }

std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && is_blank_or_cr(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank_or_cr(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view unquote(std::string_view v) noexcept {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// One line of the text: content [begin, end) without its line end; the next line starts at
// `next`.
struct Line {
  std::size_t begin = 0, end = 0, next = 0;
  bool has_eol() const noexcept { return next > end; }
};

// Where a key is, or where it would go.
struct Scan {
  bool key_found = false;
  Line key_line;
  std::string_view value;
  bool section_found = false;
  std::size_t insert_at = 0;      // just after the last non-blank line of the first section
  bool insert_needs_eol = false;  // that line has no line end (end of text)
};

Scan scan(std::string_view text, std::string_view section, std::string_view key) noexcept {
  Scan s;
  section = trim(section);
  key = trim(key);
  bool in_match = false;  // inside a section of the wanted name
  bool in_first = false;  // inside the first such section
  Line line;
  for (std::size_t pos = 0; pos < text.size(); pos = line.next) {
    line.begin = pos;
    const std::size_t nl = text.find('\n', pos);
    line.next = nl == std::string_view::npos ? text.size() : nl + 1;
    line.end = nl == std::string_view::npos ? text.size() : nl;
    // "\r" belongs to the line end only in "\r\n".
    if (nl != std::string_view::npos && line.end > line.begin && text[line.end - 1] == '\r')
      --line.end;
    const std::string_view content = trim(text.substr(line.begin, line.end - line.begin));
    if (!content.empty() && content.front() == '[') {
      std::string_view name = content.substr(1);
      name = trim(name.substr(0, name.find(']')));
      in_match = equals_nocase(name, section);
      in_first = in_match && !s.section_found;
      if (in_first) s.section_found = true;
    }
    if (in_first && !content.empty()) {
      s.insert_at = line.next;
      s.insert_needs_eol = !line.has_eol();
    }
    if (!in_match || content.empty() || content.front() == '[' || content.front() == ';') continue;
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos || !equals_nocase(trim(content.substr(0, eq)), key)) continue;
    s.key_found = true;
    s.key_line = line;
    s.value = unquote(trim(content.substr(eq + 1)));
    return s;
  }
  return s;
}

bool has_line_break(std::string_view s) noexcept {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool ini_find(std::string_view text, std::string_view section, std::string_view key,
              std::string_view& value) noexcept {
  if (trim(key).empty()) return false;
  const Scan s = scan(text, section, key);
  if (s.key_found) value = s.value;
  return s.key_found;
}

bool ini_update(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value, std::string& out) {
  const std::string_view sec = trim(section);
  const std::string_view k = trim(key);
  if (sec.empty() || k.empty() || sec.find(']') != std::string_view::npos ||
      k.find('=') != std::string_view::npos || k.front() == '[' || k.front() == ';' ||
      has_line_break(section) || has_line_break(key) || has_line_break(value))
    return false;
  const std::string_view eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string entry;
  entry.reserve(k.size() + value.size() + 1);
  entry.append(k).append("=").append(value);

  const Scan s = scan(text, sec, k);
  std::string result;
  result.reserve(text.size() + entry.size() + sec.size() + 8);
  if (s.key_found) {
    result.append(text.substr(0, s.key_line.begin)).append(entry);
    result.append(text.substr(s.key_line.end));
  } else if (s.section_found) {
    result.append(text.substr(0, s.insert_at));
    if (s.insert_needs_eol) result.append(eol);
    result.append(entry).append(eol).append(text.substr(s.insert_at));
  } else {
    result.append(text);
    if (!text.empty() && text.back() != '\n') result.append(eol);
    result.append("[").append(sec).append("]").append(eol).append(entry).append(eol);
  }
  out = std::move(result);
  return true;
}

std::string ini_resolve_path(const char* file) {
  if (!file) return {};
  if (has_separator(file)) return file;
  std::string dir;
  const char* xdg = env_text("XDG_CONFIG_HOME");
  const char* home = env_text("HOME");
  if (xdg && xdg[0] == '/') {
    dir = xdg;
  } else if (home && home[0] != '\0') {
    dir = home;
    add_trailing_separator(dir);
    dir += ".config";
  }
  add_trailing_separator(dir);
  return dir + file;
}

namespace {

// Reads a settings file; a missing one reads as empty. False (after logging why) for a file
// that exists but cannot be used: not a regular file, larger than its cap, unreadable.
bool read_settings(const std::string& path, std::string& text) {
  const InputStatus status = read_input_file(path.c_str(), kSettingsFileCap, text);
  if (status.ok() || (status.kind == InputStatus::kCannotOpen && status.error == ENOENT))
    return true;
  log_printf("settings file %s: %s; not used\n", escape_controls(path).c_str(),
             status.reason().c_str());
  return false;
}

}  // namespace

std::size_t ini_get_string(const char* file, const char* section, const char* key, char* buffer,
                           std::size_t size) {
  if (!buffer || size == 0) return 0;
  std::string text;
  std::string_view value;
  if (file && section && key && read_settings(ini_resolve_path(file), text) &&
      ini_find(text, section, key, value))
    copy_bounded(buffer, size, value);
  std::size_t n = 0;
  while (n < size && buffer[n] != '\0') ++n;
  return n;
}

int ini_set_string(const char* file, const char* section, const char* key, const char* value) {
  if (!file || !section || !key || !value || file[0] == '\0') return 0;
  std::string path = ini_resolve_path(file);
  if (!has_separator(file)) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  }
  std::string text;
  // A missing file starts empty; one that exists but cannot be used is left alone.
  if (!read_settings(path, text)) return 0;
  std::string updated;
  if (!ini_update(text, section, key, value, updated)) return 0;
  std::string error;
  if (replace_file_atomically(path, updated, &error)) return 1;
  log_printf("%s\n", escape_controls(error).c_str());
  return 0;
}

}  // namespace dibx
