/*
 * Guards the boundary between API calls and a library that keeps process-wide state. context_of
 * saves the geometry and layout settings a design left behind, and DesignScope puts them back for
 * the length of one call. When a call fails, throw_failure turns the captured messages into one
 * exception. Saving and restoring rely on call_mutex being held, as run_call does, since another
 * thread's call would otherwise change the same globals.
 */
#include "api/call.h"

#include <charconv>
#include <string_view>

#include "design/evaluate.h"
#include "geometry/context.h"
#include "symbols/design_handle.h"

namespace dataindexbx::detail {
namespace {

// The file and line of a "Parse error in file F at line N:" frame in `text`; false without one.
bool parse_frame(std::string_view text, std::string& file, int& line) {
  constexpr std::string_view kHead = "Parse error in file ";
  constexpr std::string_view kAt = " at line ";
  const std::size_t head = text.find(kHead);
  if (head == std::string_view::npos) return false;
  std::string_view frame = text.substr(head + kHead.size());
  frame = frame.substr(0, frame.find('\n'));
  if (!frame.ends_with(':')) return false;
  frame.remove_suffix(1);
  const std::size_t at = frame.rfind(kAt);
  if (at == std::string_view::npos) return false;
  const std::string_view number = frame.substr(at + kAt.size());
  int n = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  // The whole rest must be a number: "12" passes, "12x" and an empty rest fail, and `file` and
  // `line` are then left untouched.
  if (ec != std::errc() || end != number.data() + number.size()) return false;
  file = std::string(frame.substr(0, at));
  line = n;
  return true;
}

}  // namespace

DesignContext context_of(dibx::Circuit* design) {
  DesignContext c;
  c.design = design;
  dibx::get_domain_window(c.domain.xmin, c.domain.xmax, c.domain.zmin, c.domain.zmax);
  c.min_outline_steps = dibx::min_outline_steps();
  c.grating_switch = dibx::grating_switch();
  return c;
}

DesignScope::DesignScope(const DesignContext* context) noexcept {
  dibx::Circuit* design = context ? context->design : nullptr;
  dibx::set_current_design(design);
  dibx::set_layout_circuit(design);
  dibx::set_geometry_circuit(design);
  // Without a context the window, step minimum and grating switch keep their present values.
  if (!context) return;
  dibx::set_domain_window(context->domain.xmin, context->domain.xmax, context->domain.zmin,
                          context->domain.zmax);
  dibx::set_min_outline_steps(context->min_outline_steps);
  dibx::set_grating_switch(context->grating_switch);
}

DesignScope::~DesignScope() {
  // An enclosing scope's design is not brought back: once a nested scope ends, none is current.
  dibx::set_current_design(nullptr);
  dibx::set_layout_circuit(nullptr);
  dibx::set_geometry_circuit(nullptr);
}

void throw_failure(const dibx::MessageCapture& capture, const std::string& reason,
                   bool design_error) {
  std::string text;
  std::string file;
  int line = 0;
  bool framed = false;
  for (const dibx::MessageCapture::Message& m : capture.messages()) {
    if (!m.error) continue;
    if (!text.empty()) text += '\n';
    text += m.text;
    // The first frame that parses fixes file and line; later errors add only their text.
    if (!framed) framed = parse_frame(m.text, file, line);
  }
  if (text.empty()) text = reason.empty() ? "the library reported a failure" : reason;
  if (design_error) throw DesignError(text, file, line);
  throw Error(text);
}

std::mutex& call_mutex() noexcept {
  static std::mutex mutex;
  return mutex;
}

}  // namespace dataindexbx::detail
