// One-shot evaluation of typical design expressions (parse and evaluate a text, as every
// symbol read does) against a design of 3000 symbols, side by side with muparser's SetExpr
// followed by Eval on the same texts (parser object kept between calls, the same names
// defined as variables).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "circuit/lifetime.h"
#include "symbols/evaluator.h"
#include "symbols/symtab.h"

#ifdef DIBX_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

using namespace dibx;

struct Case {
  const char* label;
  const char* text;
};

// Plain numbers, arithmetic with parentheses and powers, symbols (some nested four levels
// deep), function calls with degree trigonometry, and list functions.
const Case kCases[] = {
    {"number", "1.55"},
    {"number_exponent", "2.5e-3"},
    {"arithmetic", "(1.5+2.25)*3^2-4/5"},
    {"powers", "2^3^2/(1+0.5)^2"},
    {"symbols", "width*2+gap/2-offset"},
    {"nested_symbols", "taper_len*2"},
    {"nested_mixed", "core_width+2*clad_gap"},
    {"trig", "sin(30)*cos(60)+tan(45)"},
    {"trig_symbols", "width*cos(angle)+height*sin(angle)"},
    {"list", "max(width, gap, 3*offset)"},
    {"list_mixed", "min(1, 2, 3, 4)+max(width, gap)"},
};

// The design: these symbols plus numbered fillers up to 3000.
struct Assignment {
  const char* name;
  const char* text;  // null: a number
  double value;
};
const Assignment kSymbols[] = {
    {"width", nullptr, 4.0},
    {"gap", nullptr, 1.5},
    {"offset", nullptr, 0.25},
    {"height", nullptr, 0.8},
    {"angle", nullptr, 2.5},
    {"taper_len", "L1+10", 0},
    {"L1", "L2*2", 0},
    {"L2", "L3/2+1", 0},
    {"L3", "250", 0},
    {"core_width", "width/2", 0},
    {"clad_gap", "gap+offset", 0},
};

struct Fixture {
  CircuitPtr design{circuit_create()};
  std::vector<std::string> names;
  std::vector<double> values;  // the evaluated value of every symbol, for the peer

  Fixture() {
    const SymbolTable t = circuit_symbols(*design);
    for (const Assignment& a : kSymbols) {
      if (a.text) {
        symtab_set_text(t, a.name, a.text);
      } else {
        symtab_set_value(t, a.name, a.value);
      }
    }
    char name[32];
    for (int i = 0; symtab_count(t) < max_symbols(); ++i) {
      std::snprintf(name, sizeof name, "sym_%04d", i);
      symtab_set_value(t, name, i * 0.5);
    }
    for (int i = 0; i < symtab_count(t); ++i) {
      names.emplace_back(t.entries[i].name);
      values.push_back(symtab_get_value(t, t.entries[i].name));
    }
  }
};
Fixture& fixture() {
  static Fixture f;
  return f;
}

// Times `eval` per iteration and reports the allocations per evaluation and the last value.
template <class Eval>
void measure(benchmark::State& state, Eval&& eval) {
  double v = 0.0;
  const long long before = bench::allocation_count();
  for (auto _ : state) {
    v = eval();
    benchmark::DoNotOptimize(v);
  }
  state.counters["allocs/eval"] =
      benchmark::Counter(static_cast<double>(bench::allocation_count() - before) /
                         static_cast<double>(state.iterations()));
  state.counters["value"] = v;
}

void ours(benchmark::State& state, const char* text) {
  Circuit& c = *fixture().design;
  eval_expression(c.symbol_count, c.symbols, text);
  if (eval_error() != kEvalOk) {
    state.SkipWithError("expression failed");
    return;
  }
  measure(state, [&] { return eval_expression(c.symbol_count, c.symbols, text); });
}

#ifdef DIBX_HAVE_MUPARSER
void muparser(benchmark::State& state, const char* text) {
  Fixture& f = fixture();
  mu::Parser parser;
  for (std::size_t i = 0; i < f.names.size(); ++i) parser.DefineVar(f.names[i], &f.values[i]);
  const std::string expr = text;
  try {
    parser.SetExpr(expr);
    parser.Eval();
  } catch (const mu::Parser::exception_type& e) {
    state.SkipWithError(e.GetMsg().c_str());
    return;
  }
  measure(state, [&] {
    parser.SetExpr(expr);
    return parser.Eval();
  });
}
#endif

int register_cases() {
  for (const Case& c : kCases) {
    const std::string stem = std::string("expr/") + c.label;
    benchmark::RegisterBenchmark((stem + "/ours").c_str(), ours, c.text)
        ->Unit(benchmark::kNanosecond);
#ifdef DIBX_HAVE_MUPARSER
    benchmark::RegisterBenchmark((stem + "/muparser").c_str(), muparser, c.text)
        ->Unit(benchmark::kNanosecond);
#endif
  }
  return 0;
}
const int registered = register_cases();

}  // namespace
