// The table of cell materials: filling it from 1 000 000 cells drawn from 10, 100 and 1 000
// distinct materials (time per cell; a lookup that hits must not allocate), and inserting
// 10 000 and 100 000 distinct materials (time per insertion). The peer of the fill is a
// std::map keyed by the same comparison, holding pointers (a lookup floor: no copies, no
// sorted array, no pole index); the peer of the insertion copies each record and inserts it
// into such a map. Mixing four grid cells into a table material is timed on its own.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "materials/nd_settings.h"
#include "materials/nd_table.h"
#include "materials/term_array.h"

namespace {

// Benchmark set-up never goes on with a record it could not allocate.
void require(bool ok) {
  if (!ok) throw std::bad_alloc();
}

using namespace dibx;

constexpr int kCells = 1000000;

// Owns a pool of distinct materials: plain ones, trivial ones, dispersive ones with one or
// two poles from a small set of shared poles, and nonlinear ones without poles (looked up
// through the table's working record).
struct Pool {
  std::vector<NdDataHolder> records;
  std::vector<const NdData*> ptrs;

  Pool(int n, unsigned seed) : records(static_cast<std::size_t>(n)) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pole(0, 19);
    for (int k = 0; k < n; ++k) {
      NdData& d = records[static_cast<std::size_t>(k)].data;
      nddata_init(d, ND_EPS, 1.0 + 0.001 * k);
      switch (k % 10) {
        case 0:
        case 1:
        case 2:
          break;  // plain
        case 3:
          require(nddata_resize_dsp(d, 1));
          d.dsp[0] = {0.5 + 0.01 * k, 0, 1.0, 0.0, {}};
          break;
        case 4:
          d.n2_param = 1e-3 * (k + 1);
          require(nddata_resize_nl(d, 1));
          d.nl[0] = {0.1, 1, 0.0, 2.0, {}};
          break;
        default: {
          const int poles = 1 + k % 2;
          require(nddata_resize_dsp(d, poles));
          for (int j = 0; j < poles; ++j) {
            const int p = pole(rng);
            d.dsp[j] = {0.3 + 0.01 * j, 1, 0.01 * (1 + p % 4), 1.0 + p, {}};
          }
        }
      }
      nddata_classify(d);
      ptrs.push_back(&d);
    }
  }
};

// kCells draws from a pool of n, fixed.
std::vector<int> draws(int n) {
  std::mt19937 rng(static_cast<unsigned>(n));
  std::uniform_int_distribution<int> pick(0, n - 1);
  std::vector<int> out(kCells);
  for (int& d : out) d = pick(rng);
  return out;
}

struct Less {
  bool operator()(const NdData* x, const NdData* y) const {
    return nddata_compare(*x, *y, false) < 0;
  }
};

template <int n>
void fill_ours(benchmark::State& state) {
  const Pool pool(n, 1);
  const std::vector<int> cells = draws(n);
  for (auto _ : state) {
    reset_nd_table();
    long long sum = 0;
    for (const int c : cells) sum += nddata_add(&pool.ptrs[static_cast<std::size_t>(c)], 1);
    benchmark::DoNotOptimize(sum);
  }
  // Every material is in the table now: count the allocations of lookups that all hit.
  const long long before = bench::allocation_count();
  long long sum = 0;
  for (const int c : cells) sum += nddata_add(&pool.ptrs[static_cast<std::size_t>(c)], 1);
  benchmark::DoNotOptimize(sum);
  state.counters["allocs/hit"] = static_cast<double>(bench::allocation_count() - before) / kCells;
  state.counters["entries"] = nddata_table().count;
  state.SetItemsProcessed(state.iterations() * kCells);
  reset_nd_table();
}

template <int n>
void fill_std_map(benchmark::State& state) {
  const Pool pool(n, 1);
  const std::vector<int> cells = draws(n);
  std::map<const NdData*, int, Less> table;
  for (auto _ : state) {
    table.clear();
    long long sum = 0;
    for (const int c : cells) {
      const NdData* m = pool.ptrs[static_cast<std::size_t>(c)];
      sum += table.try_emplace(m, static_cast<int>(table.size()) + 1).first->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}

template <int n>
void insert_ours(benchmark::State& state) {
  const Pool pool(n, 2);
  for (auto _ : state) {
    reset_nd_table();
    long long sum = 0;
    for (const NdData* m : pool.ptrs) sum += nddata_add(&m, 1);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["entries"] = nddata_table().count;
  state.SetItemsProcessed(state.iterations() * n);
  reset_nd_table();
}

template <int n>
void insert_copy_std_map(benchmark::State& state) {
  const Pool pool(n, 2);
  for (auto _ : state) {
    std::vector<NdDataHolder> copies(static_cast<std::size_t>(n));
    std::map<const NdData*, int, Less> table;
    for (int k = 0; k < n; ++k) {
      NdData& copy = copies[static_cast<std::size_t>(k)].data;
      require(nddata_assign(copy, *pool.ptrs[static_cast<std::size_t>(k)]));
      table.try_emplace(&copy, k + 1);
    }
    benchmark::DoNotOptimize(table.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Four cells of a 1000 x 1000 grid in which every tenth cell holds one of 10 table
// materials and the others plain values.
void cell_mix(benchmark::State& state) {
  constexpr int kSide = 1000;
  reset_nd_table();
  const Pool pool(10, 3);
  for (const NdData* m : pool.ptrs) nddata_add(&m, 1);
  std::vector<int> index(static_cast<std::size_t>(kSide) * kSide);
  std::vector<double> value(index.size());
  for (std::size_t c = 0; c < index.size(); ++c) {
    index[c] = c % 10 == 0 ? static_cast<int>(1 + c / 10 % 10) : 0;
    value[c] = 1.0 + static_cast<double>(c % 3);
  }
  const NdCellGrids grids{kSide, kSide, index.data(), value.data()};
  const int di[] = {0, 0, 1, 1};
  const int dj[] = {0, 1, 0, 1};
  int i = 0;
  int j = 0;
  const long long before = bench::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(nddata_add_cell(4, i, j, di, dj, grids, false));
    if (++j == kSide - 1) {
      j = 0;
      if (++i == kSide - 1) i = 0;
    }
  }
  state.counters["allocs/cell"] = static_cast<double>(bench::allocation_count() - before) /
                                  static_cast<double>(state.iterations());
  state.counters["entries"] = nddata_table().count;
  reset_nd_table();
}

BENCHMARK(fill_ours<10>)->Name("ndtable/fill_from_10/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(fill_std_map<10>)->Name("ndtable/fill_from_10/std_map")->Unit(benchmark::kMillisecond);
BENCHMARK(fill_ours<100>)->Name("ndtable/fill_from_100/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(fill_std_map<100>)->Name("ndtable/fill_from_100/std_map")->Unit(benchmark::kMillisecond);
BENCHMARK(fill_ours<1000>)->Name("ndtable/fill_from_1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(fill_std_map<1000>)
    ->Name("ndtable/fill_from_1000/std_map")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(insert_ours<10000>)->Name("ndtable/insert_10000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(insert_copy_std_map<10000>)
    ->Name("ndtable/insert_10000/copy_std_map")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(insert_ours<100000>)->Name("ndtable/insert_100000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(insert_copy_std_map<100000>)
    ->Name("ndtable/insert_100000/copy_std_map")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(cell_mix)->Name("ndtable_cells/mix_4_cells");

}  // namespace
