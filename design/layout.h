// Layout resolution: turning a read design into placed, completed geometry.
//
// One layout runs at a time (the layout circuit and the evaluation table are process-wide). Circuit
// references resolve their sub-designs inside the outer run, which restores its own layout circuit
// and grating switch afterwards.
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// Resolves the layout of `circuit` under an armed trap: the evaluation pass, coordinate
// placement, arc completion, implicit tapers, user function data, polygon outlines of
// segments drawn as polygons, and circuit references (loaded, given their local symbols and
// resolved in turn). Returns 1 on success, 0 after a reported error. Repeatable: every run
// starts again from the parameter texts and clears the placement flags.
//
// A segment that cannot be drawn as a centre line x(z) (see segment_drawing) is not left out
// silently: one that its polygon draws is drawn as a polygon (orientation 1) with the message
// kDrawnAsPolygon, any other is reported with kNotDrawn; both name the component.
int circuit_resolve_layout(Circuit* circuit);

// Messages of resolution about segments that cannot be drawn along z; each takes the number.
inline constexpr char kDrawnAsPolygon[] =
    "Warning: segment %d turns back along z or runs across it and cannot be drawn as a guide "
    "along z: it is drawn as a polygon (as_polygon = 1).";
inline constexpr char kNotDrawn[] =
    "Warning: segment %d runs across z with a curved law and cannot be drawn: it is left out of "
    "drawings and layouts.";
// The same, its evaluation pass taking the component parameters from the plan the reader
// made of the file (see EvaluationPlan); null is the full walk.
class EvaluationPlan;
int circuit_resolve_layout(Circuit* circuit, const EvaluationPlan* plan);

// Places x, y and z of every end point of every component. A coordinate placed relative to
// another component (kind 1) is that coordinate plus the offset; an angle reference (kind 2,
// x and z only) follows the line at `offset` degrees from the z axis through the referenced
// point. Errors raised: "Invalid reference to component %d." (the referencing component) for
// a component number outside 1..component_count or an end other than 0/1; "Circular
// references found, cannot resolve circuit layout" for a coordinate that needs itself, through
// any number of others (a chain without a cycle is placed however long it is); "Internal
// Error: unknown reference type." for another kind (or an angle on y); "Invalid coordinate in
// component %d." for a placed coordinate that is not finite (an angle reference of 0 or 180
// degrees for z).
void resolve_coordinates(Circuit& circuit);

// True for a segment whose position taper is TAPER_ARC.
bool is_arc(const Component& component) noexcept;

// Completes the arc data of a segment whose position taper is TAPER_ARC: the centre into
// arc_center_x/z, and by arc type the missing angles or radius (ARC_FREE also places the end
// point). With self_number > 0 an ARC_FREE end point is placed relative to the segment's own
// begin (component self_number); otherwise its x and z references are cleared. A chord of 0
// (ARC_RADIUS) or a zero denominator (ARC_IANGLE, ARC_FANGLE) gives radius 0 with the centre
// at the fixed point. Any other arc type raises "Invalid arc type %d.". Other components are
// left alone.
void complete_arc(Component& component, int self_number);

// TAPER_NONE becomes TAPER_LINEAR for each segment quantity (delta, width, height, x, y)
// that differs between begin and end; an extended segment's position tapers above
// TAPER_LINEAR become TAPER_LINEAR. Other components are left alone.
void derive_implicit_tapers(Component& component);

// Builds the data of the circuit's user tapers and profiles that hold none yet: data files
// (a source "$name" names the symbol holding the file name), expressions sampled over their
// domain (tapers along x; profiles in 1, 2 or 3 dimensions by the variables they mention,
// boundary samples set to 0) and the evaluated grating parameters; raises the minimum outline
// step count to the largest taper `nx`; then makes them the current user tapers. The samples
// set x, y and z in the circuit's symbol table; symbols of those names that existed before
// are restored afterwards. An expression that does not evaluate raises
// "invalid expression: %s.". Before a function is sampled its counts are charged to the
// design's budget (settings MAX_USERFUNCTION_SAMPLES and MAX_USERFUNCTION_MB, circuit/limits.h):
// a call that would exceed it raises kSampleBudgetExceeded naming the key and its value; one
// function beyond 2^26 samples raises "out of memory.". A count below 1 is refused as the data
// object refuses it ("invalid user data file format.") with nothing allocated.
void build_user_function_data(Circuit& circuit);

// Format of the budget message: the settings key and its value.
inline constexpr char kSampleBudgetExceeded[] =
    "sampled user functions of the design exceed its budget %s = %d.";

}  // namespace dibx
