/*
 * Produces repeatable pseudo-random values and builds indexed sequences and a piecewise-linear
 * line on them. The raw values come from draw, which fills a generator's shuffle table on first
 * use. sequence_value turns that stream into one addressed by index, and ranline_value takes both
 * the lengths and the end values of its segments from such a sequence. Sequences and lines are
 * kept by seed in one static state, so a line's result depends on the positions asked for earlier.
 */
#include "symbols/random.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "runtime/error.h"
#include "runtime/markers.h"

namespace dibx {
namespace {

constexpr std::int64_t kM1 = 259200, kIa1 = 7141, kIc1 = 54773;
constexpr std::int64_t kM2 = 134456, kIa2 = 8121, kIc2 = 28411;
constexpr std::int64_t kM3 = 243000, kIa3 = 4561, kIc3 = 51349;
constexpr float kRm1 = 1.0f / kM1;
constexpr float kRm2 = 1.0f / kM2;

// Remainders follow the sign of the dividend (C++ % truncates toward zero).
int step(std::int64_t ia, int ix, std::int64_t ic, std::int64_t m) {
  return static_cast<int>((ia * ix + ic) % m);
}

float mix(int ix1, int ix2) {
  return (static_cast<float>(ix1) + static_cast<float>(ix2) * kRm2) * kRm1;
}

// The seed enters only the first generator, whose successive states then seed the other two. Seed
// 54780 starts ix1 at -7, which the next step lifts to 4786; 54781 starts it at -8, which gives
// -2355.
void initialise(RanState& s) {
  s.initialised = 1;
  s.ix1 = static_cast<int>((kIc1 - s.seed) % kM1);
  s.ix1 = step(kIa1, s.ix1, kIc1, kM1);
  s.ix2 = static_cast<int>(s.ix1 % kM2);
  s.ix1 = step(kIa1, s.ix1, kIc1, kM1);
  s.ix3 = static_cast<int>(s.ix1 % kM3);
  for (float& slot : s.table) {
    s.ix1 = step(kIa1, s.ix1, kIc1, kM1);
    s.ix2 = step(kIa2, s.ix2, kIc2, kM2);
    slot = mix(s.ix1, s.ix2);
  }
}

// The next raw value in [0, 1), or 0 after reporting a slot out of range.
float draw(RanState& s) {
  if (!s.initialised) initialise(s);
  s.ix1 = step(kIa1, s.ix1, kIc1, kM1);
  s.ix2 = step(kIa2, s.ix2, kIc2, kM2);
  s.ix3 = step(kIa3, s.ix3, kIc3, kM3);
  // Scales ix3 from 0..242999 to a slot in 0..96; 121500 picks slot 48.
  const std::int64_t j = (kRanTableSize * static_cast<std::int64_t>(s.ix3)) / kM3;
  if (j < 0 || j >= kRanTableSize) {
    raise_error("problem in random number generator");
    return 0.5f;  // ran_next then gives 0.0
  }
  const float taken = s.table[j];
  s.table[j] = mix(s.ix1, s.ix2);
  return taken;
}

// Per-seed states; map nodes never move, so references to them stay valid.
struct RandomState {
  std::unordered_map<int, RanState> sequences;
  std::unordered_map<int, RanLineState> lines;
  RanState launch{};
  // Without this flag a first call with a seed of 0 or more would draw from a state seeded with 0.
  bool launch_used = false;
};
RandomState& state() {
  static RandomState s;
  return s;
}

// What seeds <= 0 give instead of a drawn value.
double fixed_value(int seed) { return seed == -1 ? 0.5 : seed == -2 ? -0.5 : 0.0; }

// Value number `index` of a state's sequence (the seed rules of ranseq_value).
double sequence_value(RanState& s, int index) {
  if (s.seed <= 0) return fixed_value(s.seed);
  const int i = std::max(index, 0);
  // position is the next index to draw, so going back replays from the seed: after index 3 it is
  // 4, and asking for 3 again discards three values first.
  if (i < s.position) {
    s.position = 0;
    s.initialised = 0;
  }
  while (s.position < i) {
    ++s.position;
    ran_next(s);
  }
  if (s.position < INT_MAX) ++s.position;
  return ran_next(s);
}

void restart_line(RanLineState& l) {
  l.x0 = kNotGiven;
  l.dx = 1e-10;
  l.v0 = l.v1 = l.current = 0.5;
  l.draws = 0;
}

}  // namespace

double ran_next(RanState& state) { return static_cast<double>(draw(state)) - 0.5; }

double ranseq_value(int seed, int index) {
  if (seed <= 0) return fixed_value(seed);
  const auto [it, created] = state().sequences.try_emplace(seed);
  if (created) it->second.seed = seed;
  return sequence_value(it->second, index);
}

double ranline_value(int seed, double length, double x) {
  const auto [it, created] = state().lines.try_emplace(seed);
  RanLineState& l = it->second;
  if (created) {
    l.gen.seed = seed;
    l.length = length;
    l.amplitude = 1.0;
    restart_line(l);
    l.x0 = kUnbounded;
  }
  if (l.amplitude == 0.0) return 0.0;
  if (x < l.x0) restart_line(l);
  double d = x - l.x0;
  if (d > l.dx) {
    const double u = sequence_value(l.gen, l.draws++);
    const double p = std::clamp(0.5 + u, 4.54e-05, 0.79433);
    // Exponentially distributed length: p = 0.5 with a correlation length of 100 gives 69.3.
    l.dx = -l.length * std::log(p);
    // A zero correlation length would otherwise divide by zero below.
    if (l.dx == 0.0) l.dx = 1e-10;
    // The segment starts at x, not at the old end, so a jump over several lengths opens just one.
    l.x0 = x;
    l.v0 = l.v1;
    l.v1 = 0.5 + sequence_value(l.gen, l.draws++);
    d = 0.0;
  }
  l.current = l.v0 + d * (l.v1 - l.v0) / l.dx;
  // A uniform value on [-1, 1) has a root mean square of 1/sqrt(3), hence 1.732; a current of 0.75
  // gives 0.866.
  return (l.current - 0.5) * 2.0 * 1.732 * l.amplitude;
}

double launch_random(int& seed) {
  RandomState& s = state();
  if (seed < 0 || !s.launch_used) {
    s.launch = RanState{};
    s.launch.seed = seed;
    s.launch_used = true;
    seed = 1;
  }
  return draw(s.launch);
}

void reset_random_state() { state() = RandomState{}; }

}  // namespace dibx
