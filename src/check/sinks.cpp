#include "check/sinks.h"

namespace check {

// No call records its sink uses yet, so there is nothing to compose.
bool composeSinkUse(qv::Fn*, const qv::Fn*, const std::vector<int>&) { return false; }

}  // namespace check
