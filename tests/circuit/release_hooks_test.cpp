/*
 * Checks that a registered release hook runs once each time a circuit is emptied, be it by
 * clearing, by copying over it or by freeing it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "circuit/lifetime.h"

namespace dibx {
namespace {

std::vector<const Circuit*>& released() {
  static std::vector<const Circuit*> list;
  return list;
}

void record(const Circuit* circuit) noexcept { released().push_back(circuit); }

TEST(ReleaseHooks, CalledOnceForEveryCircuitEmptied) {
  EXPECT_TRUE(add_circuit_release_hook(record));
  EXPECT_TRUE(add_circuit_release_hook(record));  // once only
  EXPECT_FALSE(add_circuit_release_hook(nullptr));

  CircuitPtr a(circuit_create());
  CircuitPtr b(circuit_create());
  const Circuit* first = a.get();
  circuit_clear(*a);
  circuit_copy(*a, *b);  // empties a before copying into it
  a.reset();
  // Three events give three entries; a hook registered twice would give six. The freed address is
  // only compared, not followed.
  EXPECT_EQ(released(), (std::vector<const Circuit*>{first, first, first}));
}

}  // namespace
}  // namespace dibx
