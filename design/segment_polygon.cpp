#include "design/segment_polygon.h"

namespace dibx {

void segment_to_polygon(Component&) {}

}  // namespace dibx
