// Closed outlines of components for drawing, and their sampling step counts.
#pragma once

#include "circuit/circuit.h"
#include "geometry/extent.h"

namespace dibx {

// The number of sampling steps n of a component's outline with box `box` inside `window`.
// Segments whose position and width tapers are both none or linear: 1. Otherwise the box's
// width in 1 % of the window's width plus its z range (clamped into the window) in 1 % of the
// window's height, rounded, kept in [10, 100] (a degenerate window counts as 100); polygons
// take at least 20; then raised to the minimum step count of the loaded user tapers; at most
// 1001.
int outline_steps(const Component& component, const Box& box, const Box& window);

// The outline of a component inside `window`: `count` points, the last repeating the first,
// in design coordinates; count 0 (points null) when the component's box with width does not
// meet the window. Segments walk their z range inside the window with the horizontal width
// across it; an extended segment walks its own axis from begin to end with the width across
// that axis, so that it lies inside its box. The points live in a buffer held by the library per
// component kind (segments and lenses, polygons, marks, time monitors, regions, references, others)
// and stay valid until the next outline of the same kind; buffers grow to what an outline needs.
// Raises "out of memory." (count 0) when a buffer cannot be allocated.
void component_outline(const Component& component, const Box& window, int& count,
                       const PointXZ*& points);

// Releases the outline buffers; for tests and leak checks.
void release_outline_buffers() noexcept;

}  // namespace dibx
