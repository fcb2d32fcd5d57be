/*
 * Builds the work folder's path and the names of files in it, as Windows-form UTF-16 text with
 * backslashes. Only Create maps the path to the host's own form. New files come from the store's
 * temp file call, which takes multibyte text, so paths are converted on the way in and back.
 */
#include "arrange/engine/work_files.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "spool/job_store.h"

namespace zv::arr {

WorkFolder::WorkFolder(const std::string& jobCombineFolder)
    : folder_(MbToU16(jobCombineFolder) + u"\\" + kCmbFolderName) {}

bool WorkFolder::Create() const {
  std::error_code ec;
  const auto host = MapPath(std::u16string_view(folder_));
  std::filesystem::create_directories(host, ec);
  // is_directory follows links, so a link to a folder has to be refused before that test.
  if (std::filesystem::is_symlink(host, ec)) return false;
  if (std::filesystem::is_directory(host, ec)) {
    std::filesystem::permissions(host, std::filesystem::perms::owner_all, ec);
    return true;
  }
  return false;
}

void MakeWorkFilePath(const WorkFolder& folder, std::u16string& name) {
  std::u16string path = folder.Path();
  if (name.empty() || name.front() != u'\\') path += u'\\';
  name = path + name;
}

void StripFolder(std::u16string& name) {
  const size_t slash = name.rfind(u'\\');
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
}

std::string WorkPathAnsi(const std::u16string& path) { return U16ToMb(path); }

std::u16string MakeUniqueWorkFile(const std::u16string& folder, const std::u16string& prefix) {
  std::string path;
  const int fd = spl::CreateStoreTempFile(WorkPathAnsi(folder), U16ToMb(prefix.substr(0, 3)).c_str(), &path);
  if (fd < 0) return {};
  ::close(fd);
  return MbToU16(path);
}

}  // namespace zv::arr
