// Fuzz target: the expression evaluator on any text, against a small design with nested,
// circular and string-valued symbols. Every text evaluates or fails with an error kind.
//
// ranseq draws every value of its sequence up to the index asked for, so ranseq(1, 2e9) runs
// for many seconds by design; a symbol of that name hides the function here (symbols come
// before functions), and its own tests cover it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "circuit/lifetime.h"
#include "runtime/error.h"
#include "symbols/design_handle.h"
#include "symbols/evaluator.h"
#include "symbols/symtab.h"

namespace {

dibx::Circuit* design() {
  static dibx::CircuitPtr c = [] {
    dibx::set_log_file("/dev/null");
    dibx::CircuitPtr d(dibx::circuit_create());
    const dibx::SymbolTable t = dibx::circuit_symbols(*d);
    dibx::symtab_set_value(t, "w", 2.5);
    dibx::symtab_set_text(t, "a", "b*2+w");
    dibx::symtab_set_text(t, "b", "(w-1)^2");
    dibx::symtab_set_text(t, "loop", "loop+1");
    dibx::symtab_set_text(t, "f", "nofile.dat");
    dibx::symtab_set_text(t, "sin", "3");
    dibx::symtab_set_value(t, "ranseq", 0.5);
    return d;
  }();
  return c.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The evaluator reads a terminated text; it stops at the first NUL byte.
  const std::string text(reinterpret_cast<const char*>(data), size);
  dibx::set_current_design(design());
  const double v = dibx::run_trapped([&] { return dibx::eval_text(text.c_str()); }, 0.0);
  const int kind = dibx::eval_error();
  if (kind < dibx::kEvalOk || kind > dibx::kEvalTooDeep) std::abort();
  if (kind != dibx::kEvalOk && v != 0.0) std::abort();
  // The evaluator is ready for the next text whatever happened.
  if (dibx::eval_text("a+1") != 8.0 || dibx::eval_error() != dibx::kEvalOk) std::abort();
  return 0;
}
