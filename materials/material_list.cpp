/*
 * Keeps a design's materials as individually allocated objects in a vector and hands out plain
 * pointers to them. New materials, whether initialised or copied, are first built under a smart
 * pointer and then moved into the list, so a failure at either step releases them. Numbers passed
 * in and out start at 1, while the vector starts at 0; the conversion happens in the lookup, which
 * the name search also goes through.
 */
#include "materials/material_list.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "runtime/error.h"

namespace dibx {
namespace {

// material_release runs before the delete because it needs the object to still exist.
struct MaterialDeleter {
  void operator()(Material* material) const noexcept {
    material_release(*material);
    delete material;
  }
};
using MaterialPtr = std::unique_ptr<Material, MaterialDeleter>;

}  // namespace

struct MaterialList {
  // Holding pointers rather than Material objects keeps a material's address unchanged when the
  // vector reallocates.
  std::vector<MaterialPtr> items;
};

namespace {

// A material allocated and set up by `fill`, or null after reporting "out of memory.".
template <class Fill>
MaterialPtr make_material(Fill fill) {
  MaterialPtr material(new (std::nothrow) Material{});
  if (!material) {
    report_out_of_memory();
    return nullptr;
  }
  // When fill fails, the smart pointer still runs material_release, so fill must leave the
  // material in a state that can be released.
  if (!fill(*material)) return nullptr;
  return material;
}

// Appends an owned material; false after reporting "out of memory." (the material is freed).
bool push(MaterialList& list, MaterialPtr& material) {
  try {
    // If the vector cannot grow, the move has not happened, so the caller's pointer still owns the
    // material and frees it.
    list.items.push_back(std::move(material));
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return false;
  }
  return true;
}

}  // namespace

MaterialList* material_list_create(int reserve) {
  auto* list = new (std::nothrow) MaterialList{};
  if (list == nullptr) {
    report_out_of_memory();
    return nullptr;
  }
  if (reserve > 0) {
    try {
      list->items.reserve(static_cast<std::size_t>(reserve));
    } catch (const std::exception&) {
      // The reserve only saves reallocations; the list grows as materials arrive.
    }
  }
  return list;
}

Material* material_list_append(MaterialList* list) {
  if (list == nullptr) return nullptr;
  MaterialPtr material = make_material([](Material& m) { return material_init(m); });
  if (!material) return nullptr;
  // The address is taken first because a successful push leaves material empty.
  Material* added = material.get();
  return push(*list, material) ? added : nullptr;
}

int material_list_count(const MaterialList* list) noexcept {
  return list == nullptr ? 0 : static_cast<int>(list->items.size());
}

Material* material_list_get(MaterialList* list, int number) noexcept {
  if (number < 1 || number > material_list_count(list)) return nullptr;
  return list->items[static_cast<std::size_t>(number - 1)].get();
}

const Material* material_list_get(const MaterialList* list, int number) noexcept {
  return material_list_get(const_cast<MaterialList*>(list), number);
}

int material_list_find(const MaterialList* list, const char* name) noexcept {
  if (name == nullptr) return 0;
  for (int n = 1; n <= material_list_count(list); ++n) {
    const char* candidate = material_list_get(list, n)->name;
    if (candidate != nullptr && std::strcmp(candidate, name) == 0) return n;
  }
  return 0;
}

MaterialList* material_list_copy(const MaterialList* src) {
  if (src == nullptr) return nullptr;
  std::unique_ptr<MaterialList> copy(material_list_create(material_list_count(src)));
  if (!copy) return nullptr;
  for (const MaterialPtr& item : src->items) {
    MaterialPtr material = make_material([&](Material& m) { return material_copy(m, *item); });
    // Returning here destroys the partial copy together with the materials already pushed.
    if (!material || !push(*copy, material)) return nullptr;
  }
  return copy.release();
}

void material_list_delete(MaterialList* list) noexcept { delete list; }

}  // namespace dibx
