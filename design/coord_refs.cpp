/*
 * Parses the coordinate references of design files, stores them in end points and writes them back
 * as text. A value is first cut into words; the readers then check these in order and hand the
 * first mismatch to report_parse_error, which does not return, so later code can rely on the words
 * already checked. Reading a coordinate and storing it are separate steps, with Coordinate
 * carrying the result between them, whereas an attachment goes straight into the end point's three
 * references.
 */
#include "design/coord_refs.h"

#include <array>

#include "circuit/component.h"
#include "design/line_reader.h"
#include "runtime/text.h"

namespace dibx {
namespace {

// The first words of a value; references need at most six.
struct Words {
  // The views point into the text given to words_of, which has to outlive them.
  std::array<std::string_view, 8> word;
  int count = 0;
  // Word i as a terminated text for messages and the integer reader.
  const char* at(int i, char (&buffer)[kMaxLineLength + 1]) const noexcept {
    copy_field(buffer, word[static_cast<std::size_t>(i)]);
    return buffer;
  }
};

Words words_of(std::string_view text) noexcept {
  Words words;
  std::size_t pos = 0;
  // Words beyond the eighth are dropped and not counted.
  while (words.count < static_cast<int>(words.word.size())) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos == text.size()) break;
    std::size_t end = pos;
    while (end < text.size() && !is_blank(text[end])) ++end;
    words.word[static_cast<std::size_t>(words.count++)] = text.substr(pos, end - pos);
    pos = end;
  }
  return words;
}

[[noreturn]] void reference_incomplete() {
  report_parse_error("Reference description not complete");
}

[[noreturn]] void not_begin_or_end(std::string_view word) {
  char text[kMaxLineLength + 1];
  copy_field(text, word);
  report_parse_error("\n      Attachment must be to either \"begin\" or \"end\", was \"%s\" . ",
                     text);
}

}  // namespace

Coordinate read_coordinate(std::string_view value) {
  const Words words = words_of(value);
  if (words.count < 1) reference_incomplete();
  char buffer[kMaxLineLength + 1];
  // A single word is a plain amount; with more words the same first word becomes the offset of the
  // reference.
  Coordinate c{read_parameter(words.word[0]), words.count == 1, {}};
  if (c.absolute) return c;
  // i marks the place of "rel": 1 normally, 2 after "deg". In "5 deg rel end segment 3" it is 2,
  // so the end is word 3, the type word 4 and the number word 5.
  int i = 1;
  c.ref.kind = kCoordRelative;
  if (words.word[1] == "deg") {
    c.ref.kind = kCoordAngle;
    if (++i >= words.count) reference_incomplete();
  }
  if (words.word[static_cast<std::size_t>(i)] != "rel") {
    report_parse_error("Improper symbol in reference description: should be \"rel\", was \"%s\". ",
                       words.at(i, buffer));
  }
  if (i + 2 >= words.count) reference_incomplete();
  const std::string_view end = words.word[static_cast<std::size_t>(i + 1)];
  const std::string_view type = words.word[static_cast<std::size_t>(i + 2)];
  if (type == "segment") {
    if (end != "begin" && end != "end") not_begin_or_end(end);
    c.ref.end = end == "end" ? kEnd : kBegin;
  } else if (type == "component") {
    if (end != "begin") {
      report_parse_error("\n      Attachment must be to \"begin\", was \"%s\" . ",
                         words.at(i + 1, buffer));
    }
    c.ref.end = kBegin;
  } else {
    report_parse_error(
        "Unknown component type, should be \"segment\" or \"component\", was \"%s\". ",
        words.at(i + 2, buffer));
  }
  // Checked only now, so that a wrong end or type is reported before a missing number.
  if (i + 3 >= words.count) reference_incomplete();
  c.ref.component = read_integer(words.word[static_cast<std::size_t>(i + 3)]);
  c.ref.offset = c.amount;
  return c;
}

void place_coordinate(EndPoint& point, char axis, const Coordinate& c) noexcept {
  Param& value = axis == 'x' ? point.x : axis == 'y' ? point.y : point.z;
  CoordRef& ref = axis == 'x' ? point.x_ref : axis == 'y' ? point.y_ref : point.z_ref;
  // Only one side is written: an absolute coordinate leaves the reference's component, end and
  // offset as they were, a placed one leaves the value as it was.
  if (c.absolute) {
    value = c.amount;
    ref.kind = kCoordAbsolute;
  } else {
    ref.kind = c.ref.kind;
    ref.component = c.ref.component;
    ref.end = c.ref.end;
    ref.offset = c.ref.offset;
  }
}

// "attach END segment N": the three references of one end point.
void read_attachment(EndPoint& point, std::string_view value) {
  const Words words = words_of(value);
  char buffer[kMaxLineLength + 1];
  if (words.count < 1) {
    report_parse_error(
        "\n      Blank reference, reference of the form \"attach end segment 1\" expected");
  }
  if (words.word[0] != "attach") {
    report_parse_error("Only \"attach\" reference supported in this sense, was \"%s\". ",
                       words.at(0, buffer));
  }
  if (words.count < 3) reference_incomplete();
  if (words.word[2] != "segment") {
    report_parse_error("Unknown component type, should be \"segment\", was \"%s\". ",
                       words.at(2, buffer));
  }
  if (words.word[1] != "begin" && words.word[1] != "end") not_begin_or_end(words.word[1]);
  const int end = words.word[1] == "end" ? kEnd : kBegin;
  if (words.count < 4) reference_incomplete();
  const int component = read_integer(words.word[3]);
  for (CoordRef* ref : {&point.x_ref, &point.y_ref, &point.z_ref}) {
    ref->kind = kCoordRelative;
    ref->component = component;
    ref->end = end;
    // A zero offset puts the point exactly on the referenced end.
    ref->offset = Param{};
  }
}

std::string reference_words(const Circuit& circuit, const CoordRef& ref) {
  std::string words = ref.kind == kCoordAngle ? " deg rel" : " rel";
  // Without a target the segment form is used. For the begin of a lens with number 4 the result is
  // " rel begin component 4" and a line break.
  const Component* target = circuit_component(&circuit, ref.component);
  // "segment" reads both ends of any component; "begin component" is kept for the begin of
  // components without an end of their own.
  if (ref.end == kEnd || !target || target->type == kSegment || target->type == kSimulationRegion) {
    words += ref.end == kEnd ? " end segment " : " begin segment ";
  } else {
    words += " begin component ";
  }
  words += std::to_string(ref.component);
  words += '\n';
  return words;
}

}  // namespace dibx
