// Markers for values that are not given and values that are unbounded.
//
// Designs spell them `default` (also `autoheight`, `transparent`) and `inf`; anything below
// -9e29 reads as not given and anything above 9e29 as unbounded.
#pragma once

namespace dibx {

inline constexpr double kNotGiven = -1e30;
inline constexpr double kUnbounded = 1e30;

constexpr bool is_not_given(double value) noexcept { return value < -9e29; }
constexpr bool is_unbounded(double value) noexcept { return value > 9e29; }

}  // namespace dibx
