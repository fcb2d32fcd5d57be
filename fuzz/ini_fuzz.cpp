// Fuzzes the profile parser and the profile editor over arbitrary file bytes.
// Invariant: after a successful edit that sets a key, parsing the result finds
// that key in that section with that value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/ini.h"
#include "platform/base/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zv::IniDocument doc = zv::ParseIni(bytes);

  std::u16string section = doc.sections.empty() ? u"Fuzz" : doc.sections[0].name;
  std::u16string key = u"FuzzKey";
  if (!doc.sections.empty() && !doc.sections[0].entries.empty()) key = doc.sections[0].entries[0].key;
  std::u16string value = u"value \"1\"";

  std::string out;
  if (zv::IniEdit(bytes, section, &key, &value, &out)) {
    zv::IniDocument after = zv::ParseIni(out);
    bool found = false;
    for (const auto& s : after.sections) {
      if (!zv::EqualsNoCase(s.name, section)) continue;
      for (const auto& e : s.entries) {
        if (zv::EqualsNoCase(e.key, key)) {
          if (e.value != value) std::abort();
          found = true;
          break;
        }
      }
      break;
    }
    if (!found) std::abort();
  }
  zv::IniEdit(bytes, section, &key, nullptr, &out);
  zv::IniEdit(bytes, section, nullptr, nullptr, &out);
  return 0;
}
