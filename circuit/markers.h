// The markers and angle factors live in runtime/markers.h; kept for existing includes.
#pragma once

#include "runtime/markers.h"
