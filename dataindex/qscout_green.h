// Q-factor scan and Green-function indexes.
#pragma once

namespace dibx {

// Records the one Q-factor table (code 2801, no info) under `prefix`.
void build_qscout_index(const char* prefix);
// Creates the index of a Green-function run: bound to `prefix`, without entries.
void build_green_index(const char* prefix);
// The descriptor of code 2801; any other code leaves `out` untouched.
void qscout_descriptor(int code, const char* prefix, const char* info, char* out, int outsize);

}  // namespace dibx
