// Portable random numbers: a three-congruential shuffling generator with reproducible
// per-seed sequences (ranseq), the piecewise-linear random line built on it (ranline), and a
// separate generator instance for launch fields.
#pragma once

namespace dibx {

inline constexpr int kRanTableSize = 97;

// One generator. A zero-initialised state with a seed set is ready: it initialises itself
// from the seed on its first draw.
struct RanState {
  int position;     // values drawn so far
  int initialised;  // 1 once the table has been filled from the seed
  int seed;
  int ix1, ix2, ix3;
  float table[kRanTableSize];
};

struct RanLineState {
  RanState gen;
  double length;     // correlation length, fixed when the state is created
  double amplitude;  // 1.0
  double x0;         // start of the current segment
  double dx;         // its length
  double v0, v1;     // values at its start and end, in [0, 1)
  double current;
  int draws;  // values of gen's sequence used so far
};

// The next value of one generator, in [-0.5, 0.5). Seeds 1..54780 are safe; with larger
// seeds the states go negative and the draw reports "problem in random number generator",
// returning 0.0 when no trap is armed (the shuffle table is never touched out of bounds).
double ran_next(RanState& state);

// Value number `index` (from 0; negative reads as 0) of the sequence of `seed`, in
// [-0.5, 0.5). Seed 0 gives 0.0, -1 gives 0.5, -2 gives -0.5, other seeds <= 0 give 0.0,
// without drawing. Asking for the same index twice gives the same value; an index below the
// last one restarts the sequence from the seed.
double ranseq_value(int seed, int index);

// The random line of `seed` at x: piecewise linear with unit root-mean-square value, segment
// lengths between 0.23 and 10 times the correlation length. `length` counts only when the
// seed's line is created. Positions are meant to be visited in increasing order; a smaller
// position restarts the line, so the same positions reproduce the same values.
double ranline_value(int seed, double length, double x);

// The launch-field generator: re-initialises from `seed` when it is negative or on first
// use, then sets seed to 1. Returns the raw table value in [0, 1).
double launch_random(int& seed);

// Forgets every sequence, line and the launch generator; for tests.
void reset_random_state();

}  // namespace dibx
