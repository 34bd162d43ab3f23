/*
 * Picks a producer by entry code, lets it fill a zeroed buffer and returns the text up to the
 * first NUL.
 */
#include "tools/entry_descriptor.h"

#include <vector>

#include "dataindex/dataindexbx.h"

namespace dibx::cli {

namespace {

using Producer = void (*)(int, const char*, const char*, char*, int) noexcept;

Producer producer_for(int code) {
  if (code >= 1901 && code <= 1932) return add_index_user_kt_spon_emis_rate;
  if (code == 2801) return add_index_user_qscout;
  // Every other code, such as 2003, lands here; unknown codes are not rejected at this point.
  return add_index_user;
}

}  // namespace

std::string entry_descriptor(int code, const std::string& prefix, const char* info, int outsize) {
  // The extra zero byte keeps the text terminated even when the producer fills all `outsize`
  // bytes.
  std::vector<char> out(static_cast<std::size_t>(outsize) + 1, '\0');
  producer_for(code)(code, prefix.c_str(), info, out.data(), outsize);
  return std::string(out.data());
}

}  // namespace dibx::cli
