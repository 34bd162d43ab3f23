// The public C++ API of dataindexbx: read, resolve, draw, export and index designs from a
// host program. Link with dataindexbx::api (CMake) or `pkg-config dataindexbx-api`.
#pragma once

#include "api/design.h"
#include "api/errors.h"
#include "api/results.h"
