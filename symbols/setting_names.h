// The names of the design symbols that the library and its tools read as settings.
#pragma once

#include <span>
#include <string_view>

namespace dibx {

// Every symbol the library or a tool reads from a design with a default of its own when the
// design does not define it (simulation, launch and monitor parameters, result families, the
// data path, switches), sorted. A design need not define these for an assignment to them to
// count.
std::span<const std::string_view> setting_names() noexcept;

// Whether `name` is one of setting_names(), or shares the family prefix of one (the text up to
// and including its first "_", as "electrode_" or "launch_"): families of settings are also
// read under names built at run time.
bool is_setting_name(std::string_view name) noexcept;

}  // namespace dibx
