/*
 * Turns built-in function names into integer codes and computes the functions those codes stand
 * for. The evaluator resolves a name through func_find, then picks apply_func1, apply_func2 or
 * apply_funcn by the range the code falls in, passing arguments it has already evaluated. The
 * lazily built name table is the only state kept here.
 */
#include "symbols/functions.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "runtime/error.h"
#include "runtime/markers.h"
#include "symbols/evaluator.h"
#include "symbols/name_index.h"
#include "symbols/random.h"
#include "symbols/slab.h"
#include "symbols/symtab.h"
#include "symbols/userdata.h"

namespace dibx {
namespace {

// The order is a contract: kStep must stay 26 and kHypot 29, because the evaluator compares codes
// with kFuncLastOneArg and kFuncLastTwoArgs to decide how to parse the arguments. Codes start at 1
// so that 0 can mean "not a function".
enum FuncCode : int {
  kSqrt = 1,
  kAbs,
  kLog,
  kLog2,
  kLog10,
  kExp,
  kErf,
  kErfc,
  kCos,
  kSin,
  kTan,
  kAcos,
  kAsin,
  kAtan,
  kCosh,
  kSinh,
  kTanh,
  kU,
  kUm,
  kUp,
  kClip,
  kCeil,
  kFloor,
  kRound,
  kSign,
  kStep,
  kStep2,
  kAtan2,
  kHypot,
  kMultiarg,
  kSlabneff,
  kMin,
  kMax,
  kIf,
  kEq,
  kNe,
  kGt,
  kGe,
  kLt,
  kLe,
  kNot,
  kAnd,
  kOr,
  kRanseq,
  kRanline,
  kUserReal,
  kUserImag,
};

struct FuncName {
  const char* name;
  int code;
};
// The function-name table's contents, in code order.
constexpr FuncName kFunctions[] = {
    {"sqrt", kSqrt},
    {"abs", kAbs},
    {"log", kLog},
    {"log2", kLog2},
    {"log10", kLog10},
    {"exp", kExp},
    {"erf", kErf},
    {"erfc", kErfc},
    {"cos", kCos},
    {"sin", kSin},
    {"tan", kTan},
    {"acos", kAcos},
    {"asin", kAsin},
    {"atan", kAtan},
    {"cosh", kCosh},
    {"sinh", kSinh},
    {"tanh", kTanh},
    {"u", kU},
    {"um", kUm},
    {"up", kUp},
    {"clip", kClip},
    {"ceil", kCeil},
    {"floor", kFloor},
    {"round", kRound},
    {"sign", kSign},
    {"step", kStep},
    {"step2", kStep2},
    {"atan2", kAtan2},
    {"hypot", kHypot},
    {"multiarg", kMultiarg},
    {"slabneff", kSlabneff},
    {"min", kMin},
    {"max", kMax},
    {"if", kIf},
    {"eq", kEq},
    {"ne", kNe},
    {"gt", kGt},
    {"ge", kGe},
    {"lt", kLt},
    {"le", kLe},
    {"not", kNot},
    {"and", kAnd},
    {"or", kOr},
    {"ranseq", kRanseq},
    {"ranline", kRanline},
    {"userdata", kUserReal},
    {"userreal", kUserReal},
    {"userimag", kUserImag},
};
// Row capacity, which must cover every name in kFunctions: 47 codes plus the second spelling of
// kUserReal make 48.
constexpr int kFunctionRows = 49;

struct FuncTable {
  bool built = false;
  IndexedTable table;
};

// The function-name table, built on first use.
const IndexedTable& table() {
  static FuncTable t;
  if (!t.built) {
    // Set before building, so a failed allocation is not tried again; later lookups then find
    // nothing in the empty index.
    t.built = true;
    const bool made = t.table.build(kFunctionRows, [](SymbolTable rows) {
      for (const FuncName& f : kFunctions) symtab_set_value(rows, f.name, f.code);
    });
    if (!made) raise_error("insufficient memory for function table");
  }
  return t.table;
}

// Approximates erfc from a polynomial in t, fitted for |x|; negative x uses erfc(-z) = 2 -
// erfc(z). At x = 0, t is 1 and the exponent sums to about 3e-8, so erf(0) comes out near -3e-8
// instead of exactly 0.
double erfc_approx(double x) {
  const double z = std::fabs(x);
  const double t = 1 / (1 + 0.5 * z);
  const double r =
      t *
      std::exp(
          -z * z - 1.26551223 +
          t * (1.00002368 +
               t * (0.37409196 +
                    t * (0.09678418 +
                         t * (-0.18628806 +
                              t * (0.27886807 + t * (-1.13520398 +
                                                     t * (1.48851587 + t * (-0.82215223 +
                                                                            t * 0.17087277)))))))));
  return x >= 0 ? r : 2 - r;
}

// The square wave of period 1 that is 1 on [k, k + duty) and 0 on [k + duty, k + 1).
double square_wave(double x, double duty) {
  // Shifts a negative x by whole periods to a positive one, since truncation goes toward zero:
  // -2.25 becomes -2.25 + 3 = 0.75.
  if (x < 0) x += 1.0 - trunc_int(x);
  const double f = x - trunc_int(x);
  return f < duty ? 1 : 0;
}

// The string must be the first argument; up to three coordinates follow, missing ones being 0.0.
// With n = 2 only args[2] is a given coordinate and the count passed on is 1.
double userdata_call(int code, int n, const double* args, const char* const* strings) {
  if (n < 2 || !strings || !strings[1]) return 0.0;
  auto coord = [&](int i) { return i <= n ? args[i] : 0.0; };
  const std::complex<double> v = userdata_eval(strings[1], coord(2), coord(3), coord(4), n - 1);
  return code == kUserImag ? v.imag() : v.real();
}

}  // namespace

int func_find(const NameKey& name) {
  const SymbolEntry* e = table().find(name);
  return e ? static_cast<int>(e->value) : 0;
}

int func_lookup(const char* name, double* out_code) {
  const int code = name ? func_find(std::string_view(name)) : 0;
  if (out_code) *out_code = code;
  return code ? 1 : 0;
}

// Arguments outside a function's domain are moved to its edge, so no NaN or infinity results from
// them: sqrt(-4) is 0, log10(0) is -300 and acos(1.1) is 0.
double apply_func1(int code, double x) {
  switch (code) {
    case kSqrt:
      return std::sqrt(std::max(x, 0.0));
    case kAbs:
      return std::fabs(x);
    case kLog:
      return std::log(std::max(x, 1e-300));
    case kLog2:
      return std::log(std::max(x, 1e-300)) / std::numbers::ln2;
    case kLog10:
      return std::log10(std::max(x, 1e-300));
    case kExp:
      return std::exp(x);
    case kErf:
      return 1 - erfc_approx(x);
    case kErfc:
      return erfc_approx(x);
    case kCos:
      return std::cos(x * kDegree);
    case kSin:
      return std::sin(x * kDegree);
    case kTan: {
      const double t = x * kDegree;
      const double c = std::cos(t);
      // Where the cosine all but vanishes, a large finite value with the sign of sin/cos replaces
      // the quotient.
      if (std::fabs(c) >= 1e-300) return std::tan(t);
      return std::sin(t) * (c < 0 ? -1e300 : 1e300);
    }
    case kAcos:
      return std::acos(std::clamp(x, -1.0, 1.0)) * kRadian;
    case kAsin:
      return std::asin(std::clamp(x, -1.0, 1.0)) * kRadian;
    case kAtan:
      return std::atan(x) * kRadian;
    case kCosh:
      return std::cosh(x);
    case kSinh:
      return std::sinh(x);
    case kTanh:
      return std::tanh(x);
    // The three unit steps differ only at x = 0: u gives 0.5, um 0 and up 1.
    case kU:
      return x < 0 ? 0 : x == 0 ? 0.5 : 1;
    case kUm:
      return x <= 0 ? 0 : 1;
    case kUp:
      return x < 0 ? 0 : 1;
    case kClip:
      return x < 0 ? 0 : x > 1 ? 1 : x;
    case kCeil:
      return std::ceil(x);
    case kFloor:
      return std::floor(x);
    case kRound:
      return round_half_away(x);
    case kSign:
      return x < 0 ? -1 : 1;
    case kStep:
      return square_wave(x, 0.5);
    default:
      return 0.0;
  }
}

double apply_func2(int code, double a, double b) {
  switch (code) {
    case kStep2:
      return square_wave(a, b);
    case kAtan2:
      return std::atan2(a, b) * kRadian;
    case kHypot:
      return std::sqrt(a * a + b * b);
    default:
      return 0.0;
  }
}

// Arguments count from 1, matching the evaluator's arrays of kFuncMaxArgs + 1 slots. The clamp on
// n keeps reads inside them, and a() supplies 0.0 for an argument that was not given.
double apply_funcn(int code, int n, const double* args, const char* const* strings) {
  n = std::clamp(n, 0, kFuncMaxArgs);
  auto a = [&](int i) { return i <= n ? args[i] : 0.0; };
  switch (code) {
    // The selector counts as argument 1, so multiarg(3, 10, 20) returns 20 and multiarg(2, 10, 20)
    // returns 10. A selector below 1 or beyond n gives 0.0.
    case kMultiarg: {
      const int k = trunc_int(a(1) + 0.5);
      return k >= 1 ? a(k) : 0.0;
    }
    case kSlabneff: {
      if (n != 7) {
        // Throws while an evaluation is running, so the return below is reached only when this is
        // called outside one.
        eval_abandon(kEvalSyntax);
        return 0.0;
      }
      const double k0 = 2 * std::numbers::pi / a(3);
      return slab_modes(trunc_int(a(1) + 0.5), trunc_int(a(2) + 0.5), k0, a(4), a(5), a(6), a(7))
          .neff;
    }
    // Starting from the marker means an empty list returns kUnbounded; max likewise returns
    // kNotGiven. String arguments take part as 0.0.
    case kMin: {
      double v = kUnbounded;
      for (int i = 1; i <= n; ++i) {
        if (args[i] <= v) v = args[i];
      }
      return v;
    }
    case kMax: {
      double v = kNotGiven;
      for (int i = 1; i <= n; ++i) {
        if (args[i] >= v) v = args[i];
      }
      return v;
    }
    // The condition is rounded first, so 0.4 counts as false. Both branches were evaluated before
    // the call, so a division by zero in the unchosen one still fails the expression.
    case kIf:
      return round_half_away(a(1)) != 0 ? a(2) : a(3);
    // A third argument is an inclusive tolerance: eq(1, 1.05, 0.1) is 1 because 0.05 <= 0.1.
    // Without it the comparison is exact. ne is the opposite test.
    case kEq:
      return (n < 3 ? a(1) == a(2) : std::fabs(a(1) - a(2)) <= a(3)) ? 1 : 0;
    case kNe:
      return (n < 3 ? a(1) != a(2) : std::fabs(a(1) - a(2)) > a(3)) ? 1 : 0;
    case kGt:
      return a(1) > a(2) ? 1 : 0;
    case kGe:
      return a(1) >= a(2) ? 1 : 0;
    case kLt:
      return a(1) < a(2) ? 1 : 0;
    case kLe:
      return a(1) <= a(2) ? 1 : 0;
    case kNot:
      return round_half_away(a(1)) == 0 ? 1 : 0;
    case kAnd:
      return round_half_away(a(1)) != 0 && round_half_away(a(2)) != 0 ? 1 : 0;
    case kOr:
      return round_half_away(a(1)) != 0 || round_half_away(a(2)) != 0 ? 1 : 0;
    // A wrong argument count gives 0.0 here and in ranline, where slabneff abandons the
    // evaluation.
    case kRanseq:
      if (n != 2 && n != 3) return 0.0;
      return ranseq_value(round_half_away(a(1)), trunc_int(a(2) + 0.5));
    case kRanline:
      if (n != 3) return 0.0;
      return ranline_value(round_half_away(a(1)), a(2), a(3));
    case kUserReal:
    case kUserImag:
      return userdata_call(code, n, args, strings);
    default:
      return 0.0;
  }
}

}  // namespace dibx
