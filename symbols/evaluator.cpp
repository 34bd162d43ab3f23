#include "symbols/evaluator.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "runtime/numbers.h"
#include "runtime/text.h"
#include "symbols/functions.h"
#include "symbols/predefined.h"

namespace dibx {
namespace {

constexpr int kMaxDepth = 200;      // nested symbol texts
constexpr int kMaxGrouping = 1000;  // parentheses, minus signs and calls open at once

// Token kinds besides the operator characters, which stand for themselves.
enum : int { kTokEnd = 0, kTokNumber = 1, kTokFunction = 2, kTokString = 3 };

// Thrown to abandon an evaluation; caught by the top-level call only.
struct EvalAbort {};

struct EvalState {
  std::int32_t count = 0;
  const SymbolEntry* entries = nullptr;
  const char* pos = "";
  int token = kTokEnd;
  double value = 0.0;  // number, or function code
  char buf[96] = {};   // text of the last name, number or string token
  char strings[256] = {};
  int depth = 0;
  int grouping = 0;
  bool active = false;
  int error = kEvalOk;
};
constinit EvalState g_eval;

constexpr std::array<bool, 256> kOperator = [] {
  std::array<bool, 256> t{};
  for (const char c : std::string_view("+-*/^(),")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool is_operator(char c) noexcept { return kOperator[static_cast<unsigned char>(c)]; }
bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

[[noreturn]] void fail(int kind) {
  g_eval.error = kind;
  throw EvalAbort{};
}

void require(int token, int kind) {
  if (g_eval.token != token) fail(kind);
}

// Remembers where recent names were found in (or were missing from) design tables, so that a
// repeated name costs one or two comparisons instead of a binary search. Every guess is
// checked against the table at hand before it is used: a row holding exactly the name, or
// the gap between two neighbours that brackets it. In a table that keeps its rows sorted and
// unique (as every symbol table does) that is the answer the binary search gives.
struct SymbolCache {
  struct Slot {
    std::uint32_t hash;
    std::int32_t index;
  };
  static constexpr std::size_t kSlots = 1024;
  Slot slots[kSlots] = {};
};
constinit SymbolCache g_symbol_cache;

FindResult find_symbol(std::int32_t count, const SymbolEntry* entries, const char* name,
                       std::uint32_t hash) {
  SymbolCache::Slot& slot = g_symbol_cache.slots[hash & (SymbolCache::kSlots - 1)];
  if (slot.hash == hash && slot.index >= 0 && slot.index <= count) {
    const int i = slot.index;
    const int here = i < count ? std::strcmp(name, entries[i].name) : -1;
    if (here == 0) return {true, i};
    if (here < 0 && (i == 0 || std::strcmp(entries[i - 1].name, name) < 0)) return {false, i};
  }
  const FindResult where = symtab_find({&count, const_cast<SymbolEntry*>(entries)}, name);
  slot = {hash, where.index};
  return where;
}

// Resolves name[0..len) (terminated at len), first removing trailing blanks, commas and
// semicolons as the number test does; len is updated.
NameClass classify(std::int32_t count, const SymbolEntry* entries, char* name, std::size_t& len) {
  while (len > 0 && (name[len - 1] == ' ' || name[len - 1] == ',' || name[len - 1] == ';'))
    name[--len] = '\0';
  double value = 0.0;
  // Only a word starting like a number can be one; parse_decimal decides the rest.
  const char c = len ? name[0] : '\0';
  if (((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') &&
      parse_decimal({name, len}, value))
    return {kNameNumber, value, nullptr};
  const NameKey key({name, len});
  if (predef_find(key, value)) return {kNameNumber, value, nullptr};
  if (count > 0 && entries) {
    const FindResult where = find_symbol(count, entries, name, key.hash);
    if (where.found) {
      const SymbolEntry& row = entries[where.index];
      if (row.text[0] == '\0') return {kNameNumber, row.value, nullptr};
      return {kNameText, 0.0, row.text};
    }
  }
  if (const int code = func_find(key)) return {kNameFunction, static_cast<double>(code), nullptr};
  return {kNameUnknown, 0.0, nullptr};
}

double evaluate(const char* text);

// Evaluates a symbol's text in the middle of the running one and makes it the current token.
__attribute__((noinline)) void nested_symbol(const char* text) {
  EvalState& s = g_eval;
  if (s.depth >= kMaxDepth) fail(kEvalTooDeep);
  const char* saved = s.pos;
  ++s.depth;
  const double v = evaluate(text);
  --s.depth;
  s.pos = saved;
  s.token = kTokNumber;
  s.value = v;
}

void resolve_token(std::size_t len) {
  EvalState& s = g_eval;
  if (s.buf[0] == '"') {
    s.token = kTokString;
    return;
  }
  if (s.buf[0] == '$') {
    std::size_t rest = len - 1;
    const NameClass r = classify(s.count, s.entries, s.buf + 1, rest);
    if (r.kind == kNameText) {
      copy_field(s.buf, r.text);  // texts hold at most 79 characters
      s.token = kTokString;
      return;
    }
    len = rest + 1;
  }
  const NameClass r = classify(s.count, s.entries, s.buf, len);
  switch (r.kind) {
    case kNameNumber:
      s.token = kTokNumber;
      s.value = r.value;
      return;
    case kNameFunction:
      s.token = kTokFunction;
      s.value = r.value;
      return;
    case kNameText:
      nested_symbol(r.text);
      return;
    default:
      fail(kEvalSyntax);
  }
}

void next_token() {
  EvalState& s = g_eval;
  const char* p = s.pos;
  while (*p == ' ') ++p;
  const char first = *p;
  if (first == '\0') {
    s.pos = p;
    s.token = kTokEnd;
    return;
  }
  if (is_operator(first)) {
    s.pos = p + 1;
    s.token = first;
    return;
  }
  // A sign right after a lowercase "e" continues a token that does not start with a letter
  // (1.5e-3 is one token, x1e-3 is x1e minus 3).
  const bool name_like = is_letter(first);
  std::size_t n = 0;
  for (;; ++p) {
    const char c = *p;
    if (c == '\0' || c == ' ' || is_operator(c)) {
      if (name_like || (c != '+' && c != '-') || n == 0 || s.buf[n - 1] != 'e') break;
    }
    if (n == sizeof s.buf - 1) fail(kEvalSyntax);
    s.buf[n++] = c;
  }
  s.buf[n] = '\0';
  s.pos = p;
  resolve_token(n);
}

// Copies the current string token (without its quotes) into the string buffer.
const char* take_string() {
  EvalState& s = g_eval;
  const char* from = s.buf[0] == '"' ? s.buf + 1 : s.buf;
  copy_field(s.strings, from);
  if (char* quote = std::strrchr(s.strings, '"')) *quote = '\0';
  next_token();
  return s.strings;
}

double sum();
double product();
double primary();

void open_group() {
  if (++g_eval.grouping > kMaxGrouping) fail(kEvalSyntax);
}
void close_group() { --g_eval.grouping; }

__attribute__((noinline)) double call_two(int code) {
  open_group();
  require('(', kEvalMissing);
  next_token();
  const double a = sum();
  require(',', kEvalMissing);
  next_token();
  const double b = sum();
  require(')', kEvalMissing);
  next_token();
  close_group();
  return apply_func2(code, a, b);
}

__attribute__((noinline)) double call_list(int code) {
  EvalState& s = g_eval;
  open_group();
  require('(', kEvalMissing);
  next_token();
  double args[kFuncMaxArgs + 1] = {};
  const char* strings[kFuncMaxArgs + 1] = {};
  int n = 0;
  if (s.token != ')') {
    do {
      ++n;
      if (s.token == kTokString) {
        strings[n] = take_string();
      } else {
        args[n] = sum();
      }
      if (s.token == ',') next_token();
    } while (s.token != ')' && n < kFuncMaxArgs);
  }
  require(')', kEvalMissing);
  next_token();
  close_group();
  return apply_funcn(code, n, args, strings);
}

double primary() {
  EvalState& s = g_eval;
  switch (s.token) {
    case kTokNumber: {
      const double v = s.value;
      next_token();
      return v;
    }
    case '-': {
      open_group();
      next_token();
      const double v = -product();
      close_group();
      return v;
    }
    case '(': {
      open_group();
      next_token();
      const double v = sum();
      require(')', kEvalMissing);
      next_token();
      close_group();
      return v;
    }
    case kTokFunction: {
      const int code = static_cast<int>(s.value + 0.5);
      next_token();
      if (code > kFuncLastTwoArgs) return call_list(code);
      if (code > kFuncLastOneArg) return call_two(code);
      require('(', kEvalMissing);
      return apply_func1(code, primary());
    }
    default:
      fail(kEvalSyntax);
  }
}

double power() {
  double v = primary();
  while (g_eval.token == '^') {
    next_token();
    v = std::pow(v, primary());
  }
  return v;
}

double product() {
  double v = power();
  for (;;) {
    const int op = g_eval.token;
    if (op != '*' && op != '/') return v;
    next_token();
    const double r = power();
    if (op == '*') {
      v *= r;
    } else {
      if (r == 0.0) fail(kEvalDivZero);
      v /= r;
    }
  }
}

double sum() {
  double v = product();
  for (;;) {
    const int op = g_eval.token;
    if (op != '+' && op != '-') return v;
    next_token();
    const double r = product();
    v = op == '+' ? v + r : v - r;
  }
}

double evaluate(const char* text) {
  EvalState& s = g_eval;
  s.pos = text;
  next_token();
  const double v = sum();
  if (s.token != kTokEnd) fail(kEvalSyntax);
  s.error = kEvalOk;
  return v;
}

}  // namespace

double eval_expression(std::int32_t count, const SymbolEntry* entries, const char* text) {
  EvalState& s = g_eval;
  if (!text) text = "";
  if (s.active) {
    // Called from a built-in function: evaluate in the running evaluation, keeping its
    // position and current token.
    const char* pos = s.pos;
    const int token = s.token;
    const double value = s.value;
    nested_symbol(text);
    const double v = s.value;
    s.pos = pos;
    s.token = token;
    s.value = value;
    return v;
  }
  s.count = entries ? count : 0;
  s.entries = entries;
  s.depth = 0;
  s.grouping = 0;
  s.active = true;
  // Resets the state on every way out, including an error raised by a built-in function.
  struct Finish {
    ~Finish() {
      g_eval.active = false;
      g_eval.depth = 0;
      g_eval.grouping = 0;
    }
  } finish;
  try {
    return evaluate(text);
  } catch (const EvalAbort&) {
    return 0.0;
  }
}

int eval_error() noexcept { return g_eval.error; }

void eval_abandon(int kind) {
  g_eval.error = kind;
  if (g_eval.active) throw EvalAbort{};
}

NameClass classify_name(std::int32_t count, const SymbolEntry* entries, char* name) {
  if (!name) return {kNameUnknown, 0.0, nullptr};
  std::size_t len = std::strlen(name);
  return classify(entries ? count : 0, entries, name, len);
}

}  // namespace dibx
