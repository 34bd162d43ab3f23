/*
 * Computes complex functions from real ones, through one internal template per function that the
 * double and float overloads instantiate, so each precision is worked in its own type. Powers
 * chain the logarithm, a complex product and the exponential. Nothing is stored between calls, and
 * angles are in radians except in the polar conversion.
 */
#include "runtime/complex_math.h"

#include <cmath>

namespace dibx {
namespace {

template <class T>
std::complex<T> sqrt_of(std::complex<T> z) {
  const T re = z.real(), im = z.imag();
  const T r = std::sqrt(std::sqrt(re * re + im * im));
  // atan2 stays within -pi..pi, so the half angle stays within a quarter turn of the positive real
  // axis, which selects the principal root: 3+4i has r = sqrt(5) and gives 2+i.
  const T half = std::atan2(im, re) / 2;
  return {r * std::cos(half), r * std::sin(half)};
}

template <class T>
std::complex<T> exp_of(std::complex<T> z) {
  const T m = std::exp(z.real());
  return {m * std::cos(z.imag()), m * std::sin(z.imag())};
}

template <class T>
std::complex<T> sin_of(std::complex<T> z) {
  const T a = z.real(), b = z.imag();
  return {std::sin(a) * std::cosh(b), std::cos(a) * std::sinh(b)};
}

template <class T>
std::complex<T> cos_of(std::complex<T> z) {
  const T a = z.real(), b = z.imag();
  return {std::cos(a) * std::cosh(b), -std::sin(a) * std::sinh(b)};
}

template <class T>
std::complex<T> log_of(std::complex<T> z) {
  // The cut runs along the negative real axis, where the sign of a zero imaginary part picks the
  // side: -1 gives +pi with +0 and -pi with -0.
  const T re = z.real(), im = z.imag();
  return {std::log(std::sqrt(re * re + im * im)), std::atan2(im, re)};
}

template <class T>
std::complex<T> pow_of(std::complex<T> z, std::complex<T> w) {
  // Zero is handled before the logarithm, whose infinite real part times a zero part of w would
  // make NaN.
  if (z.real() == 0 && z.imag() == 0) {
    const bool zero_exponent = w.real() == 0 && w.imag() == 0;
    return {zero_exponent ? T(1) : T(0), T(0)};
  }
  const std::complex<T> l = log_of(z);
  // For i^i, l is (0, pi/2), so the product is (-pi/2, 0) and the result about 0.208.
  return exp_of(std::complex<T>(w.real() * l.real() - w.imag() * l.imag(),
                                w.real() * l.imag() + w.imag() * l.real()));
}

}  // namespace

std::complex<double> complex_sqrt(std::complex<double> z) noexcept { return sqrt_of(z); }
std::complex<float> complex_sqrt(std::complex<float> z) noexcept { return sqrt_of(z); }
std::complex<double> complex_exp(std::complex<double> z) noexcept { return exp_of(z); }
std::complex<float> complex_exp(std::complex<float> z) noexcept { return exp_of(z); }
std::complex<double> complex_sin(std::complex<double> z) noexcept { return sin_of(z); }
std::complex<float> complex_sin(std::complex<float> z) noexcept { return sin_of(z); }
std::complex<double> complex_cos(std::complex<double> z) noexcept { return cos_of(z); }
std::complex<float> complex_cos(std::complex<float> z) noexcept { return cos_of(z); }
std::complex<double> complex_pow(std::complex<double> z, std::complex<double> w) noexcept {
  return pow_of(z, w);
}
std::complex<float> complex_pow(std::complex<float> z, std::complex<float> w) noexcept {
  return pow_of(z, w);
}
double complex_arg(std::complex<double> z) noexcept { return std::atan2(z.imag(), z.real()); }
float complex_arg(std::complex<float> z) noexcept { return std::atan2(z.imag(), z.real()); }
std::complex<double> complex_log(std::complex<double> z) noexcept { return log_of(z); }
std::complex<float> complex_log(std::complex<float> z) noexcept { return log_of(z); }

std::complex<float> complex_polar_degrees(float r, float degrees) noexcept {
  // Degrees to radians in single precision: 90 becomes about 1.5708.
  const float a = degrees * 0.017453292f;
  return {r * std::cos(a), r * std::sin(a)};
}

}  // namespace dibx
