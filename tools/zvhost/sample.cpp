// The sample's description and the install manifest's lines.
#include "tools/zvhost/sample.h"

namespace zvhost {

// Checks text from sample.ini and the install manifest before it is used as names, sizes or paths.
// ReadSample collects the keys, passes the form to ParseFormLine and the file names to
// NeedPlainName, and returns a Sample only when all of them hold. NeedPlainName ends in Fail,
// while PlainName, ParseFormLine and ManifestEntry only report the refusal and leave the reaction
// to the caller.
bool PlainName(const std::u16string& n) {
  // Only the exact names "." and ".." are refused; "a..b" passes, since without a separator it
  // cannot climb.
  if (n.empty() || n == u"." || n == u".." || n.size() > 255) return false;
  for (char16_t c : n)
    if (c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|')
      return false;
  return true;
}

// The message says that nothing was installed, so call this before the install changes anything.
void NeedPlainName(const fs::path& from, const std::string& what, const std::u16string& n) {
  if (!PlainName(n))
    Fail(2, from.string() + ": " + what + " '" + ToUtf8(n) +
                "' is not a plain file name (no folders, no '..'); nothing was installed");
}

std::optional<zv::spool::FormSpec> ParseFormLine(const std::u16string& line) {
  std::vector<std::u16string> parts;
  size_t at = 0;
  while (true) {
    size_t comma = line.find(u',', at);
    // Empty parts are kept, so "a,,b" gives three parts and a doubled comma fails below instead of
    // shifting the numbers.
    parts.push_back(line.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at));
    if (comma == std::u16string::npos) break;
    at = comma + 1;
  }
  if (parts.size() != 7 || parts[0].empty() || parts[0].size() > 63) return std::nullopt;
  LONG v[6];
  for (size_t i = 0; i < 6; ++i) {
    const std::u16string& t = parts[i + 1];
    // Eight digits make at most 99999999, so the sum below cannot overflow a LONG.
    if (t.empty() || t.size() > 8) return std::nullopt;
    LONG n = 0;
    for (char16_t c : t) {
      // Signs and spaces are refused too, so no value is negative and left and top need no lower
      // bound later.
      if (c < u'0' || c > u'9') return std::nullopt;
      n = n * 10 + (c - u'0');
    }
    v[i] = n;
  }
  constexpr LONG kMost = 10000000;  // 10 m in micrometres
  if (v[0] <= 0 || v[1] <= 0 || v[0] > kMost || v[1] > kMost) return std::nullopt;
  // The order is width, height, left, top, right, bottom: 210000,297000,5000,5000,205000,292000
  // passes, but a right edge of 210001 does not.
  if (v[2] >= v[4] || v[3] >= v[5] || v[4] > v[0] || v[5] > v[1]) return std::nullopt;
  zv::spool::FormSpec f;
  f.name = parts[0];
  f.size = {v[0], v[1]};
  f.imageableArea = {v[2], v[3], v[4], v[5]};
  return f;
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
  const std::u16string form = Ini(ini, u"Printer", u"Form");
  if (!form.empty()) {
    auto f = ParseFormLine(form);
    if (!f)
      Fail(2, ini.string() + ": [Printer] Form '" + ToUtf8(form) +
                  "' is not 'name,width,height,left,top,right,bottom' in micrometres with the area inside the paper");
    s.forms.push_back(*f);
  }
  NeedPlainName(ini, "DataFile", s.dataFile);
  NeedPlainName(ini, "DriverFile", s.driverFile);
  NeedPlainName(ini, "ConfigFile", s.configFile);
  // The help file is optional, and PlainName refuses an empty name, hence the test.
  if (!s.helpFile.empty()) NeedPlainName(ini, "HelpFile", s.helpFile);
  return s;
}

std::optional<fs::path> ManifestEntry(const std::string& line) {
  if (line.empty() || line.find('\0') != std::string::npos) return std::nullopt;
  fs::path p(line);
  // On Windows "C:x" and "\x" are not absolute yet still leave the root, so root name and root
  // directory are tested separately.
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return std::nullopt;
  // Normalising first resolves inner steps: "a/../b" becomes "b" and is accepted, while
  // "a/../../b" becomes "../b" and is refused below.
  p = p.lexically_normal();
  if (p.empty() || p == "." || p == "./") return std::nullopt;
  for (auto& c : p)
    if (c == ".." || c == ".") return std::nullopt;
  return p;
}


}  // namespace zvhost
