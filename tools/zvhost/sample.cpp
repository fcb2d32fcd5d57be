// The sample's description and the install manifest's lines.
#include "tools/zvhost/sample.h"

namespace zvhost {

bool PlainName(const std::u16string& n) {
  if (n.empty() || n == u"." || n == u".." || n.size() > 255) return false;
  for (char16_t c : n)
    if (c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|')
      return false;
  return true;
}

void NeedPlainName(const fs::path& from, const std::string& what, const std::u16string& n) {
  if (!PlainName(n))
    Fail(2, from.string() + ": " + what + " '" + ToUtf8(n) +
                "' is not a plain file name (no folders, no '..'); nothing was installed");
}

Sample ReadSample(const fs::path& dir) {
  fs::path ini = dir / "sample.ini";
  std::error_code ec;
  if (!fs::is_regular_file(ini, ec)) Fail(2, "no sample at " + dir.string() + " (sample.ini is missing)");
  Sample s;
  s.dir = dir;
  s.driver = Ini(ini, u"Driver", u"Name");
  s.dataFile = Ini(ini, u"Driver", u"DataFile");
  s.driverFile = Ini(ini, u"Driver", u"DriverFile");
  s.configFile = Ini(ini, u"Driver", u"ConfigFile");
  s.helpFile = Ini(ini, u"Driver", u"HelpFile");
  s.manufacturer = Ini(ini, u"Driver", u"Manufacturer");
  s.hardwareId = Ini(ini, u"Driver", u"HardwareId");
  s.provider = Ini(ini, u"Driver", u"Provider");
  s.printer = Ini(ini, u"Printer", u"Name");
  s.port = Ini(ini, u"Printer", u"Port");
  s.comment = Ini(ini, u"Printer", u"Comment");
  s.location = Ini(ini, u"Printer", u"Location");
  if (s.driver.empty() || s.dataFile.empty() || s.driverFile.empty() || s.configFile.empty() || s.printer.empty() ||
      s.port.empty())
    Fail(2, ini.string() + ": the driver needs Name, DataFile, DriverFile and ConfigFile, the printer Name and Port");
  NeedPlainName(ini, "DataFile", s.dataFile);
  NeedPlainName(ini, "DriverFile", s.driverFile);
  NeedPlainName(ini, "ConfigFile", s.configFile);
  if (!s.helpFile.empty()) NeedPlainName(ini, "HelpFile", s.helpFile);
  return s;
}

std::optional<fs::path> ManifestEntry(const std::string& line) {
  if (line.empty() || line.find('\0') != std::string::npos) return std::nullopt;
  fs::path p(line);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return std::nullopt;
  p = p.lexically_normal();
  if (p.empty() || p == "." || p == "./") return std::nullopt;
  for (auto& c : p)
    if (c == ".." || c == ".") return std::nullopt;
  return p;
}


}  // namespace zvhost
