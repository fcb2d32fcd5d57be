/*
 * Keeps the last error code separately for each thread, starting at 0.
 */
#include "platform/base/types.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD err) { t_lastError = err; }
