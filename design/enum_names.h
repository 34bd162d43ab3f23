// Names of the enumerated fields of design records: the code families of symbols/codes.h.
#pragma once

#include "symbols/codes.h"
