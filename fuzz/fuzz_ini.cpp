// Fuzz target: the settings file reader and writer core. The input is INI text, optionally
// preceded by "section\nkey\nvalue" and a NUL byte choosing what to look up and write.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/ini_file.h"
#include "runtime/strings.h"

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What reading back a written value gives: blanks dropped, one matching quote pair removed.
std::string_view as_read(std::string_view v) {
  v = trim(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

std::string_view next_field(std::string_view& rest) {
  const std::size_t nl = rest.find('\n');
  const std::string_view field = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view section = "VORTA", key = "MAX_SYMBOLS", value = "12=a;b";
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    std::string_view params = text.substr(0, nul);
    text = text.substr(nul + 1);
    section = next_field(params);
    key = next_field(params);
    value = params;
  }
  std::string_view found;
  dibx::ini_find(text, section, key, found);
  std::string_view other_before;
  const bool had_other = dibx::ini_find(text, section, "other", other_before);
  const std::string other_copy(other_before);

  std::string out;
  if (dibx::ini_update(text, section, key, value, out)) {
    std::string_view back;
    if (!dibx::ini_find(out, section, key, back) || back != as_read(value)) std::abort();
    // Another key of the same section keeps its value (keys compare without case).
    std::string_view other_after;
    if (!dibx::equals_nocase(trim(key), "other") && had_other &&
        (!dibx::ini_find(out, section, "other", other_after) || other_after != other_copy))
      std::abort();
  }
  return 0;
}
