/*
 * Expands the code lists into constant tables and translates between codes and names by searching
 * them. Each list is expanded twice, once for its named codes and once for its run of user names,
 * and both parts meet in one EnumFamily. Printing searches a single family, while reading a name
 * searches all of them in list order.
 */
#include "symbols/codes.h"

#include <cstdio>
#include <iterator>

#include "runtime/numbers.h"

namespace dibx {
namespace {

#define DIBX_CODE_PRINTED(name, value) {#name, value, CodeRole::kPrinted},
#define DIBX_CODE_ALIAS(name, value) {#name, value, CodeRole::kAlias},
#define DIBX_CODE_UNLISTED(name, value) {#name, value, CodeRole::kUnlisted},
// Swallows the list calls that an expansion has no use for; it is variadic because U passes three
// arguments and the others two.
#define DIBX_CODE_NO_ENTRY(...)
// Fills the three Run members in order. A list without U leaves the defaults, so its prefix is
// null; a second U would not compile, as no comma joins the two.
#define DIBX_CODE_RUN(prefix, first, open) #prefix, first, open
#define DIBX_CODE_DEFINE_LIST(descriptor, list)                                          \
  constexpr CodeName descriptor##Codes[] = {                                             \
      list(DIBX_CODE_PRINTED, DIBX_CODE_ALIAS, DIBX_CODE_UNLISTED, DIBX_CODE_NO_ENTRY)}; \
  struct descriptor##Run {                                                               \
    const char* prefix = nullptr;                                                        \
    int first = 0;                                                                       \
    bool open = false;                                                                   \
  };                                                                                     \
  constexpr descriptor##Run descriptor##User{                                            \
      list(DIBX_CODE_NO_ENTRY, DIBX_CODE_NO_ENTRY, DIBX_CODE_NO_ENTRY, DIBX_CODE_RUN)};
DIBX_CODE_FAMILIES(DIBX_CODE_DEFINE_LIST)
#undef DIBX_CODE_DEFINE_LIST

}  // namespace

// These stay outside the unnamed namespace because the header declares them extern.
#define DIBX_CODE_DEFINE_FAMILY(descriptor, list)                                                 \
  const EnumFamily descriptor = {                                                                 \
      descriptor##Codes, static_cast<int>(std::size(descriptor##Codes)), descriptor##User.prefix, \
      descriptor##User.first, descriptor##User.open};
DIBX_CODE_FAMILIES(DIBX_CODE_DEFINE_FAMILY)
#undef DIBX_CODE_DEFINE_FAMILY

namespace {
#define DIBX_CODE_FAMILY_ADDRESS(descriptor, list) &descriptor,
const EnumFamily* const kFamilies[] = {DIBX_CODE_FAMILIES(DIBX_CODE_FAMILY_ADDRESS)};
#undef DIBX_CODE_FAMILY_ADDRESS
}  // namespace

std::span<const EnumFamily* const> enum_families() noexcept { return kFamilies; }

// Listed names win over user names, and aliases are skipped so that a code prints by its main
// name. The result may point into `buffer`, which must then outlive its use.
const char* code_name(const EnumFamily& f, int code, char (&buffer)[32]) noexcept {
  for (int i = 0; i < f.count; ++i) {
    if (f.codes[i].value == code && f.codes[i].role != CodeRole::kAlias) return f.codes[i].name;
  }
  // With user_first 100, code 103 gives 4 and prints as the prefix followed by 4; code 99 gives 0
  // and has no user name.
  const long user = static_cast<long>(code) - f.user_first + 1;
  if (f.user_prefix && user >= 1 && (f.user_open || user <= kPredefinedUserRun)) {
    std::snprintf(buffer, sizeof buffer, "%s%ld", f.user_prefix, user);
    return buffer;
  }
  return nullptr;
}

const char* enum_name(const EnumFamily& f, int code, char (&buffer)[32]) noexcept {
  if (const char* name = code_name(f, code, buffer)) return name;
  std::snprintf(buffer, sizeof buffer, "%d", code);
  return buffer;
}

// The first family holding the name decides, whatever the entry's role.
bool enum_lookup(std::string_view name, int& code) noexcept {
  for (const EnumFamily* f : kFamilies) {
    for (int i = 0; i < f->count; ++i) {
      if (name == f->codes[i].name) {
        code = f->codes[i].value;
        return true;
      }
    }
    if (f->user_prefix && name.starts_with(f->user_prefix)) {
      const std::string_view digits = name.substr(std::string_view(f->user_prefix).size());
      const int n = parse_leading_int(digits);
      // The whole suffix must be digits, so "3x" is refused. The upper limit holds for open
      // families too: a larger number that code_name prints is not found here. With user_first
      // 100, suffix 3 gives 102.
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
          n >= 1 && n <= kPredefinedUserRun) {
        code = f->user_first + n - 1;
        return true;
      }
    }
  }
  return false;
}

}  // namespace dibx
