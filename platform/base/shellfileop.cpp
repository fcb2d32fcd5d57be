#include "platform/base/shellfileop.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/files.h"

namespace fs = std::filesystem;

namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// An absolute Windows path with something below the drive's root.
bool Acceptable(const std::u16string& p) {
  if (p.find_first_of(u"*?") != std::u16string::npos) return false;
  if (p.size() < 4 || p[1] != u':' || !IsSep(p[2])) return false;
  // No part may climb out of the folder.
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = p.size();
    if (p.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  for (size_t i = 3; i < p.size(); ++i)
    if (!IsSep(p[i])) return true;
  return false;
}

}  // namespace

int SHFileOperationW(LPSHFILEOPSTRUCTW op) {
  if (op == nullptr || op->pFrom == nullptr) return ERROR_INVALID_PARAMETER;
  op->fAnyOperationsAborted = FALSE;
  if (op->wFunc != FO_DELETE) return ERROR_INVALID_FUNCTION;
  if (*op->pFrom == 0) return ERROR_INVALID_PARAMETER;
  // Every path is checked before anything is removed.
  for (LPCWSTR p = op->pFrom; *p != 0; p += std::char_traits<char16_t>::length(p) + 1)
    if (!Acceptable(p)) return ERROR_INVALID_PARAMETER;
  for (LPCWSTR p = op->pFrom; *p != 0; p += std::char_traits<char16_t>::length(p) + 1) {
    const fs::path host = zv::MapPath(std::u16string_view(p));
    if (host.empty()) return ERROR_INVALID_PARAMETER;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(host, ec);
    if (ec || !fs::exists(st)) return ERROR_FILE_NOT_FOUND;
    // remove_all removes a link as a link, at the top and below.
    if (fs::is_symlink(st))
      fs::remove(host, ec);
    else
      fs::remove_all(host, ec);
    if (ec) return ERROR_ACCESS_DENIED;
  }
  return 0;
}
