// Stand-in for the driver-update program: appends its arguments (after the
// program name), one a line, and then an empty line to "zvupdate.log" in the
// simulated machine's temporary folder, and ends.  CR and LF inside an
// argument are written as \r and \n, a backslash before them stays as it is.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/files.h"

int main(int argc, char** argv) {
  std::string entry;
  for (int i = 1; i < argc; ++i) {
    for (const char* p = argv[i]; *p; ++p) {
      if (*p == '\n') entry += "\\n";
      else if (*p == '\r') entry += "\\r";
      else entry += *p;
    }
    entry += "\n";
  }
  entry += "\n";
  char temp[MAX_PATH] = {};
  if (GetTempPathA(MAX_PATH, temp) == 0) return 1;
  const auto log = zv::MapPathUtf8(std::string(temp) + "zvupdate.log");
  if (log.empty()) return 1;
  std::error_code ec;
  std::filesystem::create_directories(log.parent_path(), ec);
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  const bool ok = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  ::close(fd);
  return ok ? 0 : 1;
}
