#include "api/errors.h"

#include "api/call.h"
#include "api/symbols.h"
#include "circuit/lifetime.h"

namespace dataindexbx {

std::string version() { return DATAINDEXBX_VERSION; }

Error::~Error() = default;
DesignError::~DesignError() = default;

double evaluate(const std::string& expression, const Assignments& symbols, Messages* messages) {
  // An in-memory design holds the symbols, as `dataindexbx eval NAME=VALUE -- EXPR` does.
  return detail::run_call(messages, nullptr, false, [&] {
    const dibx::CircuitPtr design(dibx::circuit_create());
    if (!design) throw detail::CallFailed{"out of memory."};
    detail::assign_symbols(*design, symbols);
    const detail::DesignContext context{design.get()};
    const detail::DesignScope scope(&context);
    return detail::evaluate_text(expression);
  });
}

}  // namespace dataindexbx
