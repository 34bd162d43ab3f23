// Writing outlines as a GDSII stream file: one cell, one boundary per outline piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "export/layout_shapes.h"

namespace dibx {

// A boundary holds at most this many points, the closing repeat of the first included: its
// XY record (4 + 8 per point bytes) stays below 0x8000 bytes, since many readers take a
// record's length as a signed 16-bit number.
inline constexpr std::size_t kGdsMaxPoints = 4095;

struct GdsOptions {
  double unit = 1e-6;       // one design unit in metres (the user unit)
  double precision = 1e-9;  // the database unit in metres
  std::string cell = "TOP";
};

// One boundary of the stream: layer (datatype 0) and its closed point list in database
// units, layout x from the design's z and layout y from its x.
struct GdsBoundary {
  int layer;
  int component;
  std::vector<std::int32_t> xy;  // x0, y0, x1, y1, ..., the last pair repeating the first
};

// True when `name` is a cell name every reader takes: 1 to 32 of A-Z a-z 0-9 _ ? $.
bool valid_gds_cell_name(const std::string& name);

// Cuts a closed outline (last point repeating the first) into closed pieces of at most
// `max_points` points each that together cover the same area: the outline is clipped at the
// median of its points along the longer side of its box, the halves again until each fits.
// An outline that fits comes back as it is. Parts with all of their points on one line are
// dropped (they enclose nothing); empty when it cannot be cut otherwise.
std::vector<std::vector<PointXZ>> split_outline(const std::vector<PointXZ>& closed,
                                                std::size_t max_points);

// The boundaries of `shapes` (time monitors and simulation regions left out): rounded to the
// database unit, repeated points dropped, split above kGdsMaxPoints; pieces that round to
// fewer than three distinct points or to points all on one line are dropped (a
// self-intersecting outline is written as it is: the format's readers fill it even-odd). False with
// `error` set for a mask layer outside 0 to 32767, a coordinate beyond the 32-bit range of the
// database unit, or an outline that cannot be split.
bool gds_boundaries(const std::vector<LayoutShape>& shapes, const GdsOptions& options,
                    std::vector<GdsBoundary>& out, std::string& error);

// The whole stream file of `boundaries` in one cell.
std::string gds_stream(const std::vector<GdsBoundary>& boundaries, const GdsOptions& options);

// The stream file of `design` (which must be the geometry circuit): the boundaries of the
// shapes within its extent in one cell. False with `error` set as gds_boundaries says, or when
// the design has no outline to export. `count`, when given, receives the number of boundaries.
// Library errors propagate as raise_error reports them (call it under run_trapped).
bool design_gds(const Circuit& design, const GdsOptions& options, std::string& bytes,
                std::string& error, std::size_t* count = nullptr);

// True when `value` is a non-zero number the 8-byte real of the format can hold (magnitudes
// from 16^-65 to below 16^63).
bool gds_real_fits(double value);

// Appends `value` as an 8-byte excess-64 base-16 real, big-endian (0 for what does not fit).
void append_gds_real(std::string& out, double value);

}  // namespace dibx
