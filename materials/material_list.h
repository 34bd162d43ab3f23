// The material list of a design: materials in file order, numbered from 1 (material n of a
// design file is number n).
//
// A design holds a MaterialList* (null when it has no materials); the list owns its
// materials, and the addresses of materials stay valid until the list is deleted.
#pragma once

#include "materials/material.h"

namespace dibx {

struct MaterialList;

// A new empty list with room reserved for `reserve` materials (none when 0 or less; a
// reserve that cannot be obtained is skipped). Null after reporting "out of memory.".
[[nodiscard]] MaterialList* material_list_create(int reserve);

// Appends a material set up by material_init and returns it, or null after reporting
// "out of memory." (the list is then unchanged).
[[nodiscard]] Material* material_list_append(MaterialList* list);

// Number of materials; 0 for a null list.
int material_list_count(const MaterialList* list) noexcept;

// Material `number` (1 .. count), or null when the number is outside that range or the list
// is null.
Material* material_list_get(MaterialList* list, int number) noexcept;
const Material* material_list_get(const MaterialList* list, int number) noexcept;

// Number of the first material whose name equals `name` exactly, or 0 when none matches (or
// the list or the name is null).
int material_list_find(const MaterialList* list, const char* name) noexcept;

// A new list holding a copy of each material of src, in order; null for a null src, and null
// after reporting "out of memory." (nothing is then leaked).
[[nodiscard]] MaterialList* material_list_copy(const MaterialList* src);

// Releases every material and the list; null is ignored.
void material_list_delete(MaterialList* list) noexcept;

}  // namespace dibx
