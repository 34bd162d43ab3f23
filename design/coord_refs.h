// The coordinate-reference syntax of design files, read and written in this one place:
//   begin.x = OFFSET [deg] rel (begin|end) segment N     placed from component N's end point
//   begin.x = OFFSET rel begin component N               the same, for a component's begin
//   end = attach (begin|end) segment N                   all three coordinates of an end point
// A bare value is an absolute coordinate. Errors in what is read are parse errors
// (report_parse_error): they never return.
#pragma once

#include <string>
#include <string_view>

#include "circuit/circuit.h"

namespace dibx {

// A coordinate as read: absolute (the amount is the coordinate) or placed by a reference.
struct Coordinate {
  Param amount;
  bool absolute;
  CoordRef ref;
};

// Reads a coordinate value: an amount, or an offset and its reference.
Coordinate read_coordinate(std::string_view value);
// Stores `c` as coordinate `axis` ('x', 'y' or 'z') of `point`.
void place_coordinate(EndPoint& point, char axis, const Coordinate& c) noexcept;
// Reads "attach END segment N" into the three references of `point` (offsets 0).
void read_attachment(EndPoint& point, std::string_view value);

// What follows the offset of a placed coordinate when it is written, through the line break:
// " [deg] rel (begin|end) segment N\n", or " rel begin component N\n" for the begin of a
// component that has no end of its own (not a segment or simulation region).
std::string reference_words(const Circuit& circuit, const CoordRef& ref);

}  // namespace dibx
