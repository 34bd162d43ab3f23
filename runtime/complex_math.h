// Complex arithmetic helpers in double and single precision, and the complex constants.
#pragma once

#include <complex>

namespace dibx {

inline constexpr std::complex<double> kComplexZero{0.0, 0.0};
inline constexpr std::complex<double> kComplexOne{1.0, 0.0};
inline constexpr std::complex<double> kComplexI{0.0, 1.0};
inline constexpr std::complex<float> kComplexZeroF{0.0f, 0.0f};
inline constexpr std::complex<float> kComplexOneF{1.0f, 0.0f};
inline constexpr std::complex<float> kComplexIF{0.0f, 1.0f};

// Principal square root: modulus sqrt(sqrt(re^2 + im^2)), half the argument.
std::complex<double> complex_sqrt(std::complex<double> z) noexcept;
std::complex<float> complex_sqrt(std::complex<float> z) noexcept;
// e^z.
std::complex<double> complex_exp(std::complex<double> z) noexcept;
std::complex<float> complex_exp(std::complex<float> z) noexcept;
// sin z = sin a cosh b + i cos a sinh b, for z = a + ib.
std::complex<double> complex_sin(std::complex<double> z) noexcept;
std::complex<float> complex_sin(std::complex<float> z) noexcept;
// cos z = cos a cosh b - i sin a sinh b.
std::complex<double> complex_cos(std::complex<double> z) noexcept;
std::complex<float> complex_cos(std::complex<float> z) noexcept;
// z^w = e^(w log z); 0^w is 1 for w = 0 and 0 otherwise.
std::complex<double> complex_pow(std::complex<double> z, std::complex<double> w) noexcept;
std::complex<float> complex_pow(std::complex<float> z, std::complex<float> w) noexcept;
// The argument atan2(im, re) in radians (0 for 0).
double complex_arg(std::complex<double> z) noexcept;
float complex_arg(std::complex<float> z) noexcept;
// Principal logarithm: log |z| + i arg z (log 0 has real part -infinity).
std::complex<double> complex_log(std::complex<double> z) noexcept;
std::complex<float> complex_log(std::complex<float> z) noexcept;
// r (cos a + i sin a) for an angle a in degrees (factor 0.017453292).
std::complex<float> complex_polar_degrees(float r, float degrees) noexcept;

}  // namespace dibx
