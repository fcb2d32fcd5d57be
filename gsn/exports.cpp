// The C entry layer of zvGSN: the four exports over one library object.
//
// One library lock is held around initialise, release and each query, and
// initialisations are counted: two callers on two threads, each with its own
// initialise and release, share the object, and it goes at the last release.
#include <memory>
#include <mutex>

#include "gsn/codes.h"
#include "gsn/gsn.h"
#include "gsn/main.h"
#include "platform/base/types.h"

namespace {

std::mutex g_lock;
std::unique_ptr<zv::gsn::CGSNMain> g_main;
unsigned g_users = 0;

}  // namespace

ZV_EXPORT int32_t GSNInitialize() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_main) {
    ++g_users;
    return 0;
  }
  int rc = zv::gsn::CGSNMain::Create(g_main);
  if (rc) return rc;
  g_users = 1;
  return 0;
}

ZV_EXPORT int32_t GSNRelease() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_main) return GSN_NOT_INITIALIZED;
  if (--g_users == 0) g_main.reset();
  return 0;
}

ZV_EXPORT int32_t GSNGetDeviceID(const char* printerName, unsigned char* buffer, uint32_t* length) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_main) return GSN_NOT_INITIALIZED;
  return g_main->GetDeviceID(printerName, buffer, length);
}

ZV_EXPORT int32_t GSNGetSerialNumber(const char* printerName, unsigned char* buffer, uint32_t* length) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_main) return GSN_NOT_INITIALIZED;
  return g_main->GetSerialNumber(printerName, buffer, length);
}
