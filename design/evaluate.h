// Turning a symbolic design into numbers: the evaluation pass of layout resolution.
//
// One layout runs at a time. Its process-wide state is the layout circuit, the evaluation
// table (a private symbol table of max_symbols() rows, allocated on first use and reused,
// holding evaluated copies of the circuit's symbols) and the grating taper switch.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "circuit/circuit.h"

namespace dibx {

// The evaluation pass. Reads disable_grating_tapers into the grating taper switch; fills the
// evaluation table with the circuit's symbols, each expression replaced by its number where
// it evaluates (the others keep their text; the circuit's own table is not changed); then
// evaluates every parameter of every component (with the symbol "$id" set to the
// component's number), the index tensors (filling their evaluated pairs), the layers of the
// layer tables (not the layer tapers), monitors, launch fields and both media of every
// material, whose working data are then rebuilt. A parameter keeps its text and gets the
// number. A parameter that does not evaluate raises "invalid expression: %s." with its text.
void circuit_evaluate(Circuit& circuit);

// The parameters of a design just read that the evaluation pass has to evaluate: for each
// component, in the pass's order, those whose text is not a predefined constant the record
// already holds (a parameter without text holds its number). The reader adds each component
// at the end of its block, while the record is still in cache, so that the pass after
// reading visits these few instead of walking every parameter of every record. Valid while
// the components' parameters are unchanged.
class EvaluationPlan {
 public:
  // A plan takes the memory the last plan of this thread left (a large design's plan would
  // otherwise start on fresh pages at every read) and leaves its own for the next one.
  EvaluationPlan() noexcept;
  ~EvaluationPlan();
  EvaluationPlan(const EvaluationPlan&) = delete;
  EvaluationPlan& operator=(const EvaluationPlan&) = delete;

  // Adds the parameters of component `number`; components come in order from 1. Out of
  // order or without memory the plan stops covering anything (the pass then walks every
  // record).
  void add(Component& component, int number) noexcept;
  // True when the plan lists the parameters of exactly components 1..count.
  bool covers(int count) const noexcept;
  // The listed parameters of component `number` (1..count).
  std::span<Param* const> params(int number) const noexcept;

 private:
  // Pointers rather than two-byte offsets into the records: measured faster, the processor
  // fetching ahead what an array of pointers points at.
  std::vector<Param*> params_;
  std::vector<std::uint32_t> starts_;  // component n's are [starts_[n-1], starts_[n])
  bool broken_ = false;
};

// The pass with the component parameters taken from `plan` where it covers the circuit
// (the same results as the full walk); the rest as circuit_evaluate.
void circuit_evaluate(Circuit& circuit, const EvaluationPlan* plan);

// Evaluates one parameter over the evaluation table as the pass does: an empty text leaves
// it alone; otherwise `value` becomes the result, and a failure raises
// "invalid expression: %s.".
void evaluate_param(Param& param);

// Calls fn for every parameter of `component` that the evaluation pass evaluates, in the
// pass's order: per end point the offsets of placed coordinates, then the end point's own
// parameters; the parameters of the component's type; the common parameters.
using ParamVisitor = std::function<void(Param&)>;
void for_each_component_param(Component& component, const ParamVisitor& fn);

// The circuit being resolved (null before the first resolution and once it is freed).
Circuit* layout_circuit() noexcept;
// Makes `circuit` the layout circuit without evaluating anything.
void set_layout_circuit(Circuit* circuit) noexcept;

// The grating switch (disable_grating_tapers at the last pass) is geometry/context.h's
// grating_switch().

}  // namespace dibx
