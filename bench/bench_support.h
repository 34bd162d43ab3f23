// Shared by the benchmarks.
#pragma once

namespace dibx::bench {

// Heap allocations made by the process so far (operator new is counted in bench/main.cpp).
long long allocation_count();

}  // namespace dibx::bench
