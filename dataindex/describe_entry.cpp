/*
 * Picks the producer that answers for an entry code, lets it format into a zeroed scratch buffer
 * and returns the result as a string.
 */
#include "dataindex/describe_entry.h"

#include <vector>

#include "dataindex/band_descriptors.h"
#include "dataindex/qscout_green.h"
#include "dataindex/serate_index.h"

namespace dibx {

std::string describe_entry(int code, const std::string& prefix, const char* info, int outsize) {
  // The extra zero byte keeps the text terminated when outsize is 0 or negative.
  std::vector<char> out(static_cast<std::size_t>(outsize < 0 ? 0 : outsize) + 1, '\0');
  if (code >= 1901 && code <= 1932) {
    serate_descriptor(code, prefix.c_str(), info, out.data(), outsize);
  } else if (code == 2801) {
    qscout_descriptor(code, prefix.c_str(), info, out.data(), outsize);
  } else {
    band_descriptor(code, prefix.c_str(), info, out.data(), outsize);
  }
  return std::string(out.data());
}

}  // namespace dibx
