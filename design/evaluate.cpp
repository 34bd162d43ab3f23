#include "design/evaluate.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/limits.h"
#include "design/design_keys.h"
#include "design/source_place.h"
#include "geometry/context.h"
#include "materials/material_list.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "symbols/evaluator.h"
#include "symbols/predefined.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

struct EntriesDeleter {
  void operator()(SymbolEntry* entries) const noexcept { symtab_free_entries(entries); }
};

// The rows of the evaluation table that texts naming one symbol resolved to during a pass
// (-1: no row). Rows move when a name is inserted, so the memo holds for one row count only.
struct NameMemo {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  static constexpr int kNoRow = -1;
  static constexpr int kConstant = -2;  // a predefined constant, which comes before symbols
  struct Resolved {
    int row;
    double constant;
  };
  std::unordered_map<std::string, Resolved, Hash, std::equal_to<>> names;
  std::int32_t count = -1;
};

struct LayoutState {
  Circuit* circuit = nullptr;
  std::unique_ptr<SymbolEntry, EntriesDeleter> entries;  // the evaluation table
  int capacity = 0;
  std::int32_t count = 0;
  NameMemo names;
};

LayoutState& layout() noexcept {
  static LayoutState s;
  return s;
}

SymbolTable evaluation_table() noexcept {
  LayoutState& s = layout();
  return {&s.count, s.entries.get()};
}

// Fills the evaluation table with the circuit's symbols, expressions evaluated where they
// can be. False after reporting "out of memory.".
[[nodiscard]] bool fill_evaluation_table(Circuit& circuit) {
  LayoutState& s = layout();
  if (!s.entries || s.capacity != max_symbols()) {
    s.entries.reset(symtab_alloc_entries());
    s.capacity = s.entries ? max_symbols() : 0;
    s.count = 0;
    if (!s.entries) {
      report_out_of_memory();
      return false;
    }
  }
  s.names = NameMemo{};
  s.count = std::clamp(circuit.symbol_count, 0, s.capacity);
  if (s.count > 0) {
    std::memcpy(s.entries.get(), circuit.symbols, sizeof(SymbolEntry) * std::size_t(s.count));
  }
  for (int i = 0; i < s.count; ++i) {
    SymbolEntry& entry = s.entries.get()[i];
    if (entry.text[0] == '\0') continue;
    const double value = eval_expression(s.count, s.entries.get(), entry.text);
    if (eval_error() != kEvalOk) continue;
    entry.value = value;
    entry.text[0] = '\0';
  }
  return true;
}

// Calls `fn` on the fields of `record` that the rows of `keys` say the pass evaluates; `arc`
// for the rows evaluated only on arcs.
template <class Record, class Fn>
void visit_keys(Record& record, std::span<const Key> keys, Fn&& fn, bool arc = false) {
  for (const Key& key : keys) {
    if (key.eval == Eval::kAlways || (key.eval == Eval::kArc && arc)) {
      fn(key_field<Param>(record, key));
    }
  }
}

template <class Record>
void evaluate_keys(Record& record, std::span<const Key> keys) {
  visit_keys(record, keys, evaluate_param);
}

template <class Fn>
void visit_endpoint(EndPoint& end, Fn&& fn) {
  for (CoordRef* ref : {&end.x_ref, &end.y_ref, &end.z_ref}) {
    if (ref->kind != kCoordAbsolute) fn(ref->offset);
  }
  visit_keys(end, endpoint_keys(), fn);
  visit_keys(end, shared_endpoint_keys(), fn);
}

// The component parameters the pass evaluates, in its order (for_each_component_param).
template <class Fn>
void visit_component(Component& c, Fn&& fn) {
  const int ends = std::clamp(c.endpoint_count, 0, 2);
  for (int e = 0; e < ends; ++e) visit_endpoint(c.endpoints[e], fn);
  // A vacant component keeps the time-monitor part it had.
  const int keyed = c.type == kVacant ? kTimeMonitor : c.type;
  visit_keys(c, component_keys(keyed), fn,
             c.type == kSegment && c.segment.position_taper == TAPER_ARC);
  visit_keys(c, common_keys(), fn);
}

void evaluate_tensor(IndexTensor& tensor) {
  for (int k = 0; k < 9; ++k) {
    evaluate_param(tensor.index[k]);
    evaluate_param(tensor.alpha[k]);
    tensor.evaluated[k] = {tensor.index[k].value, tensor.alpha[k].value};
  }
}

void evaluate_terms(DispersionTerm* terms, int count) {
  if (!terms) return;
  for (int i = 0; i < count; ++i) evaluate_keys(terms[i], term_keys());
}

void evaluate_medium(Medium& m) {
  evaluate_keys(m, medium_keys());
  evaluate_terms(m.dsp, m.num_dsp);
  evaluate_terms(m.nl3, m.num_nl3);
}

}  // namespace

void for_each_component_param(Component& c, const ParamVisitor& fn) { visit_component(c, fn); }

namespace {

bool is_name(std::string_view text) noexcept {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text[0])) return false;
  for (char c : text) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

// The value of a text the evaluator would read as one constant or one symbol holding a
// number, found without evaluating it: a plain number, a predefined constant ("default",
// "inf"; they come before symbols), or a name whose row in the evaluation table holds a
// number (its row remembered for the rest of the pass). False for any other text.
bool evaluate_simply(const char* text, double& value) {
  const std::string_view t(text);
  const char c = t.front();
  if (((c >= '0' && c <= '9') || c == '.') && parse_decimal(t, value)) return true;
  if (!is_name(t)) return false;
  LayoutState& s = layout();
  NameMemo& memo = s.names;
  if (memo.count != s.count) {
    memo.names.clear();
    memo.count = s.count;
  }
  auto it = memo.names.find(t);
  if (it == memo.names.end()) {
    NameMemo::Resolved r{NameMemo::kNoRow, 0.0};
    if (predef_lookup(text, &r.constant)) {
      r.row = NameMemo::kConstant;
    } else if (const FindResult where = symtab_find(evaluation_table(), text); where.found) {
      r.row = where.index;
    }
    it = memo.names.emplace(t, r).first;
  }
  const int row = it->second.row;
  if (row == NameMemo::kConstant) {
    value = it->second.constant;
    return true;
  }
  if (row < 0) return false;
  const SymbolEntry& entry = s.entries.get()[row];
  if (entry.text[0] != '\0') return false;  // an expression, perhaps of "$id"
  value = entry.value;
  return true;
}

}  // namespace

namespace {

// evaluate_param without the report: false when the text does not evaluate.
bool evaluated(Param& param) {
  if (param.text[0] == '\0') return true;
  try {
    if (evaluate_simply(param.text, param.value)) return true;
  } catch (const std::bad_alloc&) {
    // Without memory for the memo, the evaluator reads the text itself.
  }
  LayoutState& s = layout();
  param.value = eval_expression(s.count, s.entries.get(), param.text);
  return eval_error() == kEvalOk;
}

// When `text` is one name that the evaluation table does not hold: a line that says it must
// be defined (for the end-point texts every component starts with, why); otherwise empty.
std::string undefined_symbol_hint(const char* text) {
  const std::string_view name(text);
  const bool one_name =
      symbol_name_problem(name) == nullptr && std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_';
      });
  LayoutState& s = layout();
  if (!one_name || symtab_find({&s.count, s.entries.get()}, text).found) return {};
  std::string hint = "\n  the symbol '" + std::string(name) +
                     "' is not defined: define it at the top of the design (" + std::string(name) +
                     " = ...) or after the file name (" + std::string(name) + "=...)";
  for (const char* endpoint_text : {"width", "height", "delta", "alpha"}) {
    if (name == endpoint_text) {
      hint += "; every end point takes its " + std::string(name) +
              " from it unless the component sets its own";
    }
  }
  return hint;
}

// evaluate_param for a parameter of component `number`: the report names its place, and a
// symbol that is not defined.
void evaluate_component_param(const Circuit& circuit, int number, Param& param) {
  if (evaluated(param)) return;
  const Component* c = circuit_component(&circuit, number);
  raise_error("invalid expression: %s.\n%s%s", param.text,
              component_place(circuit, number, c ? param_key(*c, &param) : std::string()).c_str(),
              undefined_symbol_hint(param.text).c_str());
}

}  // namespace

void evaluate_param(Param& param) {
  if (!evaluated(param)) raise_error("invalid expression: %s.", param.text);
}

namespace {

// True when `param` holds what its text evaluates to without any symbol: a predefined
// constant (which comes before symbols) whose value the record already has.
bool holds_constant(const Param& param) {
  const char* text = param.text;
  double value = 0.0;
  // "default" fills most of the parameters a file leaves out.
  static const double kDefault = [] {
    double v = 0.0;
    predef_lookup("default", &v);
    return v;
  }();
  static_assert(sizeof param.text >= sizeof "default");
  if (std::memcmp(text, "default", sizeof "default") == 0) {
    value = kDefault;
  } else if (!is_name(text) || !predef_lookup(text, &value)) {
    return false;
  }
  return std::memcmp(&value, &param.value, sizeof value) == 0;
}

struct SparePlan {
  std::vector<Param*> params;
  std::vector<std::uint32_t> starts;
};
SparePlan& spare_plan() noexcept {
  thread_local SparePlan spare;
  return spare;
}

}  // namespace

EvaluationPlan::EvaluationPlan() noexcept {
  SparePlan& spare = spare_plan();
  params_.swap(spare.params);
  starts_.swap(spare.starts);
  params_.clear();
  starts_.clear();
  try {
    starts_.push_back(0);
  } catch (const std::bad_alloc&) {
    broken_ = true;  // the pass walks every record
  }
}

EvaluationPlan::~EvaluationPlan() {
  SparePlan& spare = spare_plan();
  if (params_.capacity() > spare.params.capacity()) params_.swap(spare.params);
  if (starts_.capacity() > spare.starts.capacity()) starts_.swap(spare.starts);
}

void EvaluationPlan::add(Component& component, int number) noexcept {
  if (broken_) return;
  try {
    if (number == static_cast<int>(starts_.size())) {
      visit_component(component, [this](Param& p) {
        if (p.text[0] != '\0' && !holds_constant(p)) params_.push_back(&p);
      });
      starts_.push_back(static_cast<std::uint32_t>(params_.size()));
      return;
    }
  } catch (const std::bad_alloc&) {
  }
  broken_ = true;
  params_ = {};
  starts_ = {};
}

bool EvaluationPlan::covers(int count) const noexcept {
  return !broken_ && count >= 0 && starts_.size() == static_cast<std::size_t>(count) + 1;
}

std::span<Param* const> EvaluationPlan::params(int number) const noexcept {
  const auto n = static_cast<std::size_t>(number);
  return {params_.data() + starts_[n - 1], params_.data() + starts_[n]};
}

void circuit_evaluate(Circuit& circuit) { circuit_evaluate(circuit, nullptr); }

void circuit_evaluate(Circuit& circuit, const EvaluationPlan* plan) {
  if (plan && !plan->covers(circuit.component_count)) plan = nullptr;
  set_grating_switch(symtab_get_int_or(circuit_symbols(circuit), "disable_grating_tapers", 0));
  if (!fill_evaluation_table(circuit)) return;
  LayoutState& s = layout();

  int id_row = -1;  // where "$id" is, once set
  for (int i = 1; i <= circuit.component_count; ++i) {
    Component* c = circuit_component(&circuit, i);
    if (!c) break;
    SymbolEntry* rows = s.entries.get();
    if (id_row >= 0 && id_row < s.count && std::strcmp(rows[id_row].name, "$id") == 0) {
      rows[id_row].value = i;
      rows[id_row].text[0] = '\0';
    } else {
      symtab_set_value(evaluation_table(), "$id", i);
      const FindResult where = symtab_find(evaluation_table(), "$id");
      id_row = where.found ? where.index : -1;
    }
    if (plan) {
      for (Param* p : plan->params(i)) evaluate_component_param(circuit, i, *p);
    } else {
      visit_component(*c, [&circuit, i](Param& p) { evaluate_component_param(circuit, i, p); });
    }
  }

  const int tensors = std::min(circuit.index_tensor_count, capacity_limits().max_index_tensors + 1);
  for (int t = 0; t < tensors; ++t) evaluate_tensor(circuit.index_tensors[t]);

  for (int t = 0; t < circuit.layer_table_count; ++t) {
    LayerTable& table = circuit.layer_tables[t];
    const int layers = std::min(table.layer_count, capacity_limits().max_layers);
    for (int k = 1; k <= layers; ++k) evaluate_keys(table.layers[k], layer_keys());
  }

  const int monitors = std::min(circuit.monitor_count, capacity_limits().max_monitors);
  for (int m = 1; m <= monitors; ++m) evaluate_keys(circuit.monitors[m], monitor_keys());
  const int launches = std::min(circuit.launch_count, capacity_limits().max_launch_fields);
  for (int l = 1; l <= launches; ++l) evaluate_keys(circuit.launch_fields[l], launch_keys());

  const int materials = material_list_count(circuit.materials);
  for (int k = 1; k <= materials; ++k) {
    Material& material = *material_list_get(circuit.materials, k);
    evaluate_medium(material.eps);
    evaluate_medium(material.mu);
    if (!medium_to_nddata(material.eps, material.eps_data)) return;
    if (!medium_to_nddata(material.mu, material.mu_data)) return;
  }
}

Circuit* layout_circuit() noexcept { return layout().circuit; }

void set_layout_circuit(Circuit* circuit) noexcept {
  // A freed design must not stay the layout circuit.
  static const bool hooked = add_circuit_release_hook([](const Circuit* released) noexcept {
    if (layout().circuit == released) layout().circuit = nullptr;
  });
  (void)hooked;
  layout().circuit = circuit;
}

}  // namespace dibx
