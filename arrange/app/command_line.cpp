#include "arrange/app/command_line.h"

#include <algorithm>

#include "spool/job_store.h"

namespace zv::arr {

bool ParseArrangerArgument(const std::string& text, ArrangerArgument* out) {
  ArrangerArgument a;
  const size_t c1 = text.find(',');
  const size_t c2 = c1 == std::string::npos ? std::string::npos : text.find(',', c1 + 1);
  if (c2 == std::string::npos) return false;
  const size_t c3 = text.find(',', c2 + 1);
  a.key = text.substr(0, c1);
  a.printer = text.substr(c1 + 1, c2 - c1 - 1);
  a.user = text.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
  if (c3 != std::string::npos) a.keyword = text.substr(c3 + 1);
  a.idDisplay = a.keyword == "Eazfnfdfi";
  std::replace(a.printer.begin(), a.printer.end(), '!', '"');
  std::replace(a.key.begin(), a.key.end(), '!', '"');
  if (a.key.empty() || a.printer.empty() || a.user.empty()) return false;
  // The fields come from outside: the instance name takes them through the
  // store's file-safe rule (a backslash, among others, becomes a comma).
  a.instanceName = spl::FileSafeName(a.key) + "," + spl::FileSafeName(a.printer) + "," + spl::FileSafeName(a.user);
  *out = std::move(a);
  return true;
}

}  // namespace zv::arr
