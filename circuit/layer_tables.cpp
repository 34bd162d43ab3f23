/*
 * Layer tables and layer tapers share one add and one remove helper, which keep the entries in use
 * packed in slots 0..count-1; the public functions only choose the circuit's array, its counter
 * and the error text.
 */
#include "circuit/layer_tables.h"

#include <new>

#include "circuit/limits.h"
#include "runtime/error.h"

namespace dibx {
namespace {

int add_table(LayerTable* tables, std::int32_t& count) {
  if (!tables || count >= capacity_limits().max_layer_tables) return 0;
  // The extra slot makes index max_layers valid, so copying layer_count + 1 rows still fits at the
  // limit.
  const auto slots = static_cast<std::size_t>(capacity_limits().max_layers) + 1;
  Layer* layers = new (std::nothrow) Layer[slots]();
  if (!layers) return 0;
  tables[count] = {0, layers};
  return ++count;
}

void remove_table(LayerTable* tables, std::int32_t& count, int number, const char* message) {
  if (!tables || number < 0 || number >= count) {
    raise_error("%s", message);
    return;
  }
  delete[] tables[number].layers;
  for (int i = number; i + 1 < count; ++i) tables[i] = tables[i + 1];
  --count;
  // Removing number 1 of 3 moves table 2 into slot 1; slot 2 is reset so that one slot alone owns
  // the moved layers.
  tables[count] = {0, nullptr};
}

}  // namespace

int circuit_add_layer_table(Circuit& circuit) {
  return add_table(circuit.layer_tables, circuit.layer_table_count);
}

int circuit_add_layer_taper(Circuit& circuit) {
  return add_table(circuit.layer_tapers, circuit.layer_taper_count);
}

void circuit_remove_layer_table(Circuit& circuit, int number) {
  remove_table(circuit.layer_tables, circuit.layer_table_count, number,
               "Internal Error: invalid layer table.");
}

void circuit_remove_layer_taper(Circuit& circuit, int number) {
  remove_table(circuit.layer_tapers, circuit.layer_taper_count, number,
               "Internal Error: invalid layer taper.");
}

}  // namespace dibx
