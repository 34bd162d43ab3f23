#include "api/errors.h"

#include "api/call.h"
#include "api/symbols.h"
#include "circuit/lifetime.h"

namespace dataindexbx {

std::string version() { return DATAINDEXBX_VERSION; }

Error::~Error() = default;
DesignError::~DesignError() = default;

double evaluate(const std::string& expression, const Assignments& symbols, Messages* messages) {
  // An in-memory design holds the symbols, as `dataindexbx eval NAME=VALUE -- EXPR` does: one
  // kept for every call (calls are serialised), emptied first.
  return detail::run_call(messages, nullptr, false, [&] {
    static dibx::Circuit* const scratch = dibx::circuit_create();
    if (!scratch) throw detail::CallFailed{"out of memory."};
    scratch->symbol_count = 0;
    detail::assign_symbols(*scratch, symbols);
    const detail::DesignContext context{scratch};
    const detail::DesignScope scope(&context);
    return detail::evaluate_text(expression);
  });
}

}  // namespace dataindexbx
