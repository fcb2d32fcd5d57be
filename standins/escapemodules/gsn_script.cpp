// A serial-number library whose answers the test scripts: GSNInitialize,
// GSNGetSerialNumber and GSNRelease as the graphics module binds them, and
// GsnTestScript / GsnTestCalls for the test (which loads the same file, so
// both see one copy of the script).
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/types.h"

namespace {

struct Script {
  int32_t init = 0;       // GSNInitialize's result
  int32_t first = -4;     // the sizing call's result (-4: the length needed follows)
  int32_t second = 0;     // the data call's result
  std::string serial = "SN0123456789";  // the data; its size (with a NUL) is the length needed
  int32_t release = 0;
};

Script g_script;
std::string g_calls;

}  // namespace

// Sets the answers; a null serial keeps the current one.
ZV_EXPORT void GsnTestScript(int32_t init, int32_t first, int32_t second, const char* serial) {
  g_script.init = init;
  g_script.first = first;
  g_script.second = second;
  if (serial) g_script.serial = serial;
}

// The calls since the last read, one a line ("init", "get PRINTER size N",
// "release"); emptied by the read.
ZV_EXPORT void GsnTestCalls(std::string* calls) {
  *calls = g_calls;
  g_calls.clear();
}

ZV_EXPORT int32_t GSNInitialize() {
  g_calls += "init\n";
  return g_script.init;
}

ZV_EXPORT int32_t GSNGetSerialNumber(const char* printer, unsigned char* buffer, uint32_t* length) {
  const uint32_t needed = static_cast<uint32_t>(g_script.serial.size() + 1);
  g_calls += std::string("get ") + (printer ? printer : "(null)") + " size " + std::to_string(length ? *length : 0) +
             (buffer ? " buffer" : "") + "\n";
  if (!length) return -5;
  if (!buffer || *length < needed) {
    if (g_script.first == -4) *length = needed;
    return g_script.first;
  }
  if (g_script.second == 0) std::memcpy(buffer, g_script.serial.c_str(), needed);
  *length = needed;
  return g_script.second;
}

ZV_EXPORT int32_t GSNRelease() {
  g_calls += "release\n";
  return g_script.release;
}
