// zvhost install: the bidirectional library's configuration file.
#include "tools/zvhost/install_qkapi.h"

#include "platform/base/strings.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/sample.h"

namespace zvhost {

// Two names are involved: the sample's [Qkapi] File says which file to take, and the driver INI's
// QKAPIConfigFile says what it is called once installed. Both must hold before a plan is returned.
std::optional<QkapiConfigPlan> CheckQkapiConfig(const fs::path& samples, const fs::path& driverIni,
                                                const std::function<bool(const std::u16string&)>& isDriverFile) {
  const fs::path ini = samples / "sample.ini";
  const std::u16string file = Ini(ini, u"Qkapi", u"File");
  if (file.empty()) return std::nullopt;
  QkapiConfigPlan plan;
  std::error_code ec;
  // A file of the sample folder, wherever links lead.
  const fs::path from = samples / ToUtf8(file);
  const fs::path inside = fs::weakly_canonical(from, ec).lexically_relative(fs::weakly_canonical(samples, ec));
  // A link in the sample folder that leads elsewhere resolves to a path starting with ".." and is
  // refused like a plain "../x".
  if (file.find(u'\\') != std::u16string::npos || fs::path(ToUtf8(file)).is_absolute() || inside.empty() ||
      inside.native().rfind("..", 0) == 0 || !fs::is_regular_file(from, ec))
    Fail(2, ini.string() + ": [Qkapi] File '" + ToUtf8(file) + "' is not a file of the sample folder");
  plan.from = from;
  plan.name = Ini(driverIni, kSection, u"QKAPIConfigFile");
  if (plan.name.empty())
    Fail(2, driverIni.string() + ": the driver INI names no QKAPIConfigFile for the library's file " + ToUtf8(file));
  NeedPlainName(driverIni, "QKAPIConfigFile", plan.name);
  // Without this test the configuration file could take the place of a file the driver itself
  // needs.
  if (isDriverFile(plan.name))
    Fail(2, driverIni.string() + ": QKAPIConfigFile '" + ToUtf8(plan.name) +
                "' is the name of another file of the driver's folder");
  return plan;
}

}  // namespace zvhost
