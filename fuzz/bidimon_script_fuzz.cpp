// Fuzzes the port-monitor stand-in's reply scripts. Invariants: the delay is
// at most a minute, and the device ID and reply read back the same after
// being written escaped.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "standins/bidimon/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zv::bidimon::Script s = zv::bidimon::ParseScript(text);
  if (s.delayMs > 60000) std::abort();
  for (const std::string* v : {&s.deviceId, &s.reply})
    if (zv::bidimon::Unescape(zv::bidimon::Escape(*v)) != *v) std::abort();
  const std::string again = "reply=" + zv::bidimon::Escape(s.reply) + "\ndeviceid=" + zv::bidimon::Escape(s.deviceId);
  const zv::bidimon::Script t = zv::bidimon::ParseScript(again);
  if (t.reply != s.reply || t.deviceId != s.deviceId) std::abort();
  return 0;
}
