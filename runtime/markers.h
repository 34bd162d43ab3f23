// Markers for values that are not given and values that are unbounded, and the angle factors.
//
// Designs spell the markers `default` (also `autoheight`, `transparent`) and `inf`; anything
// below -9e29 reads as not given and anything above 9e29 as unbounded.
#pragma once

namespace dibx {

inline constexpr double kNotGiven = -1e30;
inline constexpr double kUnbounded = 1e30;

constexpr bool is_not_given(double value) noexcept { return value < -9e29; }
constexpr bool is_unbounded(double value) noexcept { return value > 9e29; }
// `value`, or `fallback` when it is not given.
constexpr double given_or(double value, double fallback) noexcept {
  return is_not_given(value) ? fallback : value;
}

inline constexpr double kDegree = 0.017453292519943295;  // radians per degree, pi/180
inline constexpr double kRadian = 57.29577951308232;     // degrees per radian, 180/pi

}  // namespace dibx
