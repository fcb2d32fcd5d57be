// zvhost install: the sample's form files into the forms data folder.
#include "tools/zvhost/install_forms.h"

#include <algorithm>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "tools/zvhost/host.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"

namespace zvhost {

// Picks the sample's form files and copies them into the forms data folder. The check runs while
// the install is still being planned and fails on a bad folder or a linked form file. The copy
// later takes the list it returned, leaves files already in the target untouched, and returns
// report lines for the caller to print.
std::vector<fs::path> CheckSampleForms(const fs::path& samples) {
  const fs::path ini = samples / "sample.ini";
  const std::u16string folder = Ini(ini, u"Forms", u"Folder");
  std::vector<fs::path> files;
  if (folder.empty()) return files;
  std::error_code ec;
  const fs::path sampleReal = fs::weakly_canonical(samples, ec);
  const fs::path dir = samples / ToUtf8(folder);
  // With links resolved, "forms" stays "forms", while a link or "../other" leading out of the
  // sample gives a path starting with "..", refused below.
  const fs::path inside = fs::weakly_canonical(dir, ec).lexically_relative(sampleReal);
  if (folder.find(u'\\') != std::u16string::npos || fs::path(ToUtf8(folder)).is_absolute() || inside.empty() ||
      inside.native().rfind("..", 0) == 0 || !fs::is_directory(dir, ec))
    Fail(2, ini.string() + ": [Forms] Folder '" + ToUtf8(folder) + "' is not a folder of the sample");
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string ext = e.path().extension().string();
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".zfp") continue;
    // The link test is needed because is_regular_file follows links and would accept one.
    if (e.is_symlink(ec) || !e.is_regular_file(ec))
      Fail(2, e.path().string() + " is not a form file of the sample (a link?); nothing was installed");
    files.push_back(e.path());
  }
  // Directory order is unspecified; sorting keeps the copy order and report stable.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> InstallSampleForms(const std::vector<fs::path>& files,
                                            const std::function<void(const fs::path&)>& willCreate) {
  if (files.empty()) return {};
  WCHAR folder[Forms::kMaxPath] = {};
  if (!Forms::GetFormDataFolder(folder)) Fail(4, "cannot make the forms data folder");
  const fs::path to = zv::MapPath(std::u16string(folder));
  std::error_code ec;
  std::string copied, kept;
  for (const fs::path& from : files) {
    const fs::path target = to / from.filename();
    // The chosen list also decides the action: its address is compared below to skip the copy.
    std::string& list = fs::exists(target, ec) ? kept : copied;
    list += (list.empty() ? "" : ", ") + from.filename().string();
    if (&list == &kept) continue;
    // Only new targets are announced, so a kept file is not recorded as this install's.
    willCreate(target);
    if (std::string why = CopyFileText(from, target); !why.empty())
      Fail(4, "cannot copy " + from.string() + ": " + why);
  }
  std::vector<std::string> lines;
  const std::string where = ToUtf8(std::u16string(folder));
  if (!copied.empty()) lines.push_back("Form files " + copied + " into " + where);
  if (!kept.empty()) lines.push_back("Form files kept as they were in " + where + ": " + kept);
  return lines;
}

}  // namespace zvhost
