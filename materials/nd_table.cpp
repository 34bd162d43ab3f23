#include "materials/nd_table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <compare>
#include <cstddef>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "materials/accumulate.h"
#include "materials/nd_settings.h"
#include "materials/term_array.h"
#include "runtime/error.h"

namespace dibx {
namespace {

// The extra dispersion term a nonlinear material without one is looked up with.
constexpr NdTerm kNonlinearPole{1.0, 0, 0.0, 1e12, {}};

int dsp_count(const NdData& d) noexcept { return backed_count(d.num_dsp, d.dsp); }

// The poles stored in a table, by number of dispersion terms, term position and order a:
// every damping b with the resonances c stored with it. Values are kept exactly as stored,
// so a new pole that agrees with one of them (nddata_compare_real) can take it over.
struct PoleKey {
  int num_dsp;
  int position;
  int a;
  friend auto operator<=>(const PoleKey&, const PoleKey&) = default;
};
using PoleIndex = std::map<PoleKey, std::map<double, std::set<double>>>;

double key_of(double value) noexcept { return value; }
template <class Pair>
double key_of(const Pair& entry) noexcept {
  return entry.first;
}

// The first stored value agreeing with x (nddata_compare_real(x, value) == 0) that `accept`
// takes, or end().
template <class Ordered, class Accept>
auto find_agreeing(Ordered& values, double x, Accept accept) {
  const double window = 2 * kNdTolerance * std::max(std::fabs(x), 1.0);
  for (auto it = values.lower_bound(x - window); it != values.end(); ++it) {
    const double y = key_of(*it);
    if (y > x + window) break;
    if (nddata_compare_real(x, y) == 0 && accept(it)) return it;
  }
  return values.end();
}

// Gives each pole of `entry` the exact a, b, c of an agreeing stored pole at the same
// position (same number of terms), and stores the poles that agree with none.
void unify_poles(PoleIndex& index, NdData& entry) {
  const int n = dsp_count(entry);
  for (int j = 0; j < n; ++j) {
    NdTerm& t = entry.dsp[j];
    auto& by_b = index[PoleKey{n, j, t.a}];
    double c = 0.0;
    const auto b = find_agreeing(by_b, t.b, [&](auto it) {
      const auto found = find_agreeing(it->second, t.c, [](auto) { return true; });
      if (found != it->second.end()) c = *found;
      return found != it->second.end();
    });
    if (b != by_b.end()) {
      t.b = b->first;
      t.c = c;
    } else {
      by_b[t.b].insert(t.c);
    }
  }
}

struct Table {
  int count = 0;
  int capacity = 0;
  NdData* entries = nullptr;  // capacity + 1 valid records (zero-filled until used)
  int* sorted = nullptr;      // capacity + 1 entry numbers, when searching sorted
  bool search = true;
  PoleIndex poles;

  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() { release(); }

  void release() noexcept {
    if (entries) {
      for (int i = 0; i <= capacity; ++i) nddata_clear(entries[i]);
    }
    delete[] entries;
    delete[] sorted;
    entries = nullptr;
    sorted = nullptr;
    count = capacity = 0;
    search = true;
    poles.clear();
  }

  void swap(Table& other) noexcept {
    std::swap(count, other.count);
    std::swap(capacity, other.capacity);
    std::swap(entries, other.entries);
    std::swap(sorted, other.sorted);
    std::swap(search, other.search);
    poles.swap(other.poles);
  }

  void rebuild_poles() {
    poles.clear();
    for (int i = 1; i <= count; ++i) unify_poles(poles, entries[i]);
  }

  NdTableView view() const noexcept { return {count, capacity, entries, sorted, search}; }
};

struct TableState {
  Table current;
  Table saved;
  NdDataHolder working;  // the nonlinear material with its extra pole
};

TableState& state() noexcept {
  static TableState s;
  return s;
}

bool out_of_memory() {
  report_out_of_memory();
  return false;
}

// Makes room for one more entry: capacity 1 at first (the search setting is read then),
// doubled afterwards. The records move to the new array.
bool grow(Table& t) {
  if (t.capacity > INT_MAX / 2 - 1) return out_of_memory();
  const bool first = t.capacity == 0;
  const bool search = first ? nd_setting(NdSetting::kBinsearch) != 0 : t.search;
  const int capacity = first ? 1 : 2 * t.capacity;
  const std::size_t slots = static_cast<std::size_t>(capacity) + 1;
  auto* entries = new (std::nothrow) NdData[slots]();
  if (!entries) return out_of_memory();
  int* sorted = nullptr;
  if (search) {
    sorted = new (std::nothrow) int[slots]();
    if (!sorted) {
      delete[] entries;
      return out_of_memory();
    }
    if (t.sorted) {
      std::copy(t.sorted + 1, t.sorted + 1 + t.count, sorted + 1);
    } else {
      // A table handed over without its sorted index: sort the entries again.
      for (int i = 1; i <= t.count; ++i) sorted[i] = i;
      std::sort(sorted + 1, sorted + 1 + t.count, [&t](int x, int y) {
        return nddata_compare(t.entries[x], t.entries[y], false) < 0;
      });
    }
  }
  if (t.entries) std::copy(t.entries, t.entries + t.capacity + 1, entries);  // moved
  delete[] t.entries;
  delete[] t.sorted;
  t.entries = entries;
  t.sorted = sorted;
  t.capacity = capacity;
  t.search = search;
  return true;
}

// The number of the entry equal to `candidate`, 0 when there is none (then `position` is
// where it belongs in the sorted index), -1 after an error.
int find(const Table& t, const NdData& candidate, int& position) {
  if (t.search && t.sorted) {
    int lo = 1;
    int hi = t.count;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      const int n = t.sorted[mid];
      if (n < 1 || n > t.count) {
        raise_error("Internal error in adding nd_data: idata>Ndata");
        return -1;
      }
      const int r = nddata_compare(candidate, t.entries[n], false);
      if (r == 0) return n;
      if (r < 0) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    position = lo;
    return 0;
  }
  for (int n = 1; n <= t.count; ++n) {
    if (nddata_compare(candidate, t.entries[n], false) == 0) return n;
  }
  position = t.count + 1;
  return 0;
}

// Adds `candidate` as entry count + 1 at sorted `position`; its number, or 0 after an error.
int insert(Table& t, const NdData& candidate, int position) {
  const bool had_sorted = t.sorted != nullptr;
  if (t.count + 1 > t.capacity && !grow(t)) return 0;
  // A sorted index made again while growing was not searched: find the place now.
  if (t.sorted && !had_sorted && t.count > 0 && find(t, candidate, position) != 0) return 0;
  NdData& entry = t.entries[t.count + 1];
  if (!nddata_assign(entry, candidate)) return 0;
  entry.accum_count = 0;
  entry.w_disp = entry.w_plain = entry.s_inf = entry.s_delta = 0.0;
  nddata_classify(entry);
  const int number = ++t.count;
  if (t.search && t.sorted) {
    std::copy_backward(t.sorted + position, t.sorted + number, t.sorted + number + 1);
    t.sorted[position] = number;
  }
  unify_poles(t.poles, entry);
  return number;
}

bool needs_nonlinear_pole(const NdData& m) noexcept {
  const bool nonlinear = m.chi2 != 0.0 || m.n2_param != 0.0 || backed_count(m.num_nl, m.nl) > 0;
  return nonlinear && dsp_count(m) == 0;
}

// The working record becomes `m` with the extra pole; its arrays are reused when their sizes
// fit, so that looking such a material up allocates nothing.
bool prepare_working(NdData& w, const NdData& m) {
  const int num_nl = backed_count(m.num_nl, m.nl);
  if (dsp_count(w) != 1 && !nddata_resize_dsp(w, 1)) return false;
  if (backed_count(w.num_nl, w.nl) != num_nl && !nddata_resize_nl(w, num_nl)) return false;
  std::copy(m.nl, m.nl + num_nl, w.nl);
  w.dsp[0] = kNonlinearPole;
  w.kind = m.kind;
  w.inf = m.inf;
  w.chi2 = m.chi2;
  w.n2_param = m.n2_param;
  w.n2_scoef = m.n2_scoef;
  nddata_classify(w);
  return true;
}

}  // namespace

const NdData* nddata_get(int index) {
  const Table& t = state().current;
  if (index == 0) {
    raise_error("Internal error in getting nd_data -- index==0");
    return nullptr;
  }
  if (index < 0 || index > t.count) {
    raise_error("Internal error in getting nd_data -- index(%d)>Ndata(%d)", index, t.count);
    return nullptr;
  }
  return &t.entries[index];
}

int nddata_add(const NdData* const* materials, int count) {
  if (count < 1) {
    raise_error("Internal error in adding nd_data -- count<=0");
    return 0;
  }
  TableState& s = state();
  const NdData* candidate = materials[0];
  NdDataHolder mixed;
  if (count == 1 && needs_nonlinear_pole(*candidate)) {
    if (!prepare_working(s.working.data, *candidate)) return 0;
    candidate = &s.working.data;
  } else if (count > 1) {
    nddata_init(mixed.data, materials[0]->kind, 0.0);
    for (int k = 0; k < count; ++k) {
      if (!nddata_accumulate_cell(mixed.data, *materials[k])) return 0;
    }
    if (!nddata_finish(mixed.data, count)) return 0;
    candidate = &mixed.data;
  }
  int position = 0;
  const int found = find(s.current, *candidate, position);
  if (found != 0) return std::max(found, 0);
  return insert(s.current, *candidate, position);
}

int nddata_add_cell(int count, int i0, int j0, const int* di, const int* dj,
                    const NdCellGrids& grids, bool is_mu) {
  NdDataHolder acc(is_mu ? ND_MU : ND_EPS, 0.0);
  bool table_material = false;
  for (int k = 0; k < count; ++k) {
    const long long i = static_cast<long long>(i0) + di[k];
    const long long j = static_cast<long long>(j0) + dj[k];
    if (i < 0 || i >= grids.nx || j < 0 || j >= grids.ny) {
      raise_error("Internal error in mixing nd_data -- cell (%lld,%lld) outside %dx%d grid", i, j,
                  grids.nx, grids.ny);
      return -1;
    }
    const std::size_t cell = static_cast<std::size_t>(i * grids.ny + j);
    const int number = grids.index ? grids.index[cell] : 0;
    bool ok = true;
    if (number != 0) {
      const NdData* entry = nddata_get(number);
      if (!entry) continue;
      ok = nddata_accumulate_cell(acc.data, *entry);
      table_material = true;
    } else {
      NdData plain;
      nddata_init(plain, acc.data.kind, grids.value ? grids.value[cell] : 1.0);
      ok = nddata_accumulate_cell(acc.data, plain);
    }
    if (!ok) return -1;
  }
  if (!table_material) return 0;
  if (!nddata_finish(acc.data, count)) return -1;
  const NdData* mixed = &acc.data;
  const int number = nddata_add(&mixed, 1);
  return number > 0 ? number : -1;
}

void nddata_hand_over() {
  TableState& s = state();
  switch (nd_setting(NdSetting::kHandOver)) {
    case 1: {
      Table& current = s.current;
      Table& saved = s.saved;
      if (!current.sorted || !saved.sorted || saved.count > current.capacity) {
        log_printf("nd_data hand-over skipped: saved table of %d entries, current capacity %d%s\n",
                   saved.count, current.capacity,
                   current.sorted && saved.sorted ? "" : ", no sorted index");
        return;
      }
      current.count = saved.count;
      std::copy(saved.sorted + 1, saved.sorted + 1 + saved.count, current.sorted + 1);
      delete[] saved.sorted;
      saved.sorted = nullptr;
      current.rebuild_poles();
      return;
    }
    case 2:
    case 3:
      s.current.swap(s.saved);
      return;
    default:
      return;
  }
}

NdTableView nddata_table() noexcept { return state().current.view(); }
NdTableView nddata_saved_table() noexcept { return state().saved.view(); }

void reset_nd_table() noexcept {
  TableState& s = state();
  s.current.release();
  s.saved.release();
  nddata_clear(s.working.data);
  nddata_init(s.working.data, ND_EPS, 0.0);
}

}  // namespace dibx
