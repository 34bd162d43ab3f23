// The design record (circuit/design_record.h) with the library's functions over symbols and
// codes that work on it.
#pragma once

#include "circuit/design_record.h"
#include "symbols/codes.h"
#include "symbols/design_handle.h"
#include "symbols/symtab.h"
