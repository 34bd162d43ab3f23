// Circuit references: designs included by other designs, and merging them into one.
#pragma once

#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "runtime/error.h"

namespace dibx {

// How deep circuit references may nest (a design referring to one referring to another ...).
inline constexpr int kMaxReferenceDepth = 32;
static_assert(kMaxReferenceDepth + 16 <= kTrapSlots, "each nested reference holds a trap");
// Format of the depth message: the limit and the file that would go beyond it.
inline constexpr char kReferencesTooDeep[] =
    "circuit references nested deeper than %d levels (at %s).";
// Format of the message for a flat design beyond MAX_FLAT_COMPONENTS (circuit/limits.h).
inline constexpr char kFlatComponentsExceeded[] =
    "the flattened design would have more than %d components (MAX_FLAT_COMPONENTS).";

// Loads and resolves the design of every circuit reference component, in order. A design
// not loaded yet is read from its `indfile` (looked up as ReferencingFile says)
// without resolution; then the reference's local symbols, evaluated over this circuit's
// symbols, override the loaded design's, and the loaded design is resolved (its polygon
// outlines built). Within one resolution (the outermost call and those nested in it) a file
// is read and resolved once for each set of local symbol values it is given: every reference
// to it with those values shares that design (circuit_share), so memory grows with the
// distinct files, not with the paths to them. A file that cannot be read is skipped (the read
// reports why, once). A file that is already being resolved further out raises "Circular
// references found, cannot resolve circuit layout"; nesting beyond kMaxReferenceDepth raises
// kReferencesTooDeep; a local symbol that does not evaluate raises "invalid expression: %s.";
// a nested resolution that fails fails this one without a second message.
// Returns 1 when at least one reference was processed, else 0.
int circuit_load_references(Circuit& circuit);

// A new flat circuit: a copy of `circuit` without its circuit references, its component
// parameters as evaluated numbers and absolute coordinates, followed by the components of
// every loaded referenced design (flattened in turn), turned by the reference angle about
// the origin and moved to the reference's begin point, so that each draws what it drew,
// turned: polygons, lenses and segments drawn as polygons turn their angle; straight
// segments of constant width take a linear position law and keep the width across them;
// circular arcs of constant perpendicular width turn their centres and angles; extended
// segments turn with their end points. A segment that cannot stay a centre line x(z) within
// 45 degrees of the z axis once turned (other position laws, tapered widths, cosine and
// raised S-bends, tilts beyond that) becomes the polygon of what it drew, turned, with its
// number and other properties. Merged components keep references among themselves. Only
// components are merged. Raises kFlatComponentsExceeded when the flat design would exceed
// MAX_FLAT_COMPONENTS and "out of memory." when the table cannot grow (null is
// returned then); the caller owns the result.
Circuit* circuit_flatten(const Circuit& circuit);

// Removes component `number` (1..component_count; anything else is ignored): it leaves every
// pathway, references to it become absolute with component 0, what it owns is released, the
// later components move up one number, and later numbers in pathways and references are
// decreased by one.
void circuit_delete_component(Circuit& circuit, int number);

// Removes every component n with remove[n] true (remove has component_count + 1 entries,
// entry 0 unused) in one pass; the same result as deleting them one by one from the last to
// the first.
void circuit_delete_components(Circuit& circuit, const std::vector<bool>& remove);

// While it lives, `name` (null: none) is the design file whose circuit references are being
// resolved outermost. A referenced file is looked up along the data path (data_find), else
// beside the design file that names it (this one, or a referenced file further in), else as
// written. Scopes nest.
class ReferencingFile {
 public:
  explicit ReferencingFile(const char* name);
  ~ReferencingFile();
  ReferencingFile(const ReferencingFile&) = delete;
  ReferencingFile& operator=(const ReferencingFile&) = delete;

 private:
  std::string saved_;
};

}  // namespace dibx
