/*
 * Translates between material names and numbers through the design's list; a missing material and
 * one without a name both read as empty text.
 */
#include "circuit/circuit_materials.h"

#include "materials/material_list.h"

namespace dibx {

int circuit_find_material(const Circuit& circuit, const char* name) noexcept {
  return material_list_find(circuit.materials, name);
}

const char* circuit_material_name(const Circuit& circuit, int number) noexcept {
  const Material* material = material_list_get(circuit.materials, number);
  return material && material->name ? material->name : "";
}

}  // namespace dibx
