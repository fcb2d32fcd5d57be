// The library time-outs and their test seam.
#include "ui/printer/qkapi.h"

namespace Printer {

namespace {
Timeouts g_timeouts;
}

const Timeouts& CurrentTimeouts() { return g_timeouts; }
void SetTimeoutsForTests(const Timeouts& t) { g_timeouts = t; }

}  // namespace Printer
