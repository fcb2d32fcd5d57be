// Stand-in for the status utility's program (zvstatusmon, named by the
// interface library's block): appends its argument vector and, after "/F",
// the mode and a copy of its parameter file to the transcript in the machine
// root (status.h), removes the parameter file (the launcher leaves that to
// the utility), then exits.  A transcript entry:
//
//   start <argument count>
//   arg <index> <argument, CR and LF shown as \r and \n>
//   file <mode in octal> <bytes>        (or "file missing")
//   <the file's bytes>
//   end
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/files.h"
#include "standins/zvstatus/status.h"

int main(int argc, char** argv) {
  std::string entry = "start " + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) {
    std::string a;
    for (const char* p = argv[i]; *p; ++p) {
      if (*p == '\n') a += "\\n";
      else if (*p == '\r') a += "\\r";
      else a += *p;
    }
    entry += "arg " + std::to_string(i) + " " + a + "\n";
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) != "/F") continue;
    const auto host = zv::MapPathUtf8(argv[i + 1]);
    struct stat st {};
    std::ifstream in(host, std::ios::binary);
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !in) {
      entry += "file missing\n";
      break;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    char mode[16];
    std::snprintf(mode, sizeof mode, "%03o", unsigned(st.st_mode & 07777));
    entry += "file " + std::string(mode) + " " + std::to_string(bytes.str().size()) + "\n" + bytes.str() + "\n";
    in.close();
    ::unlink(host.c_str());
    break;
  }
  entry += "end\n";
  const auto transcript = zv::MapPathUtf8(zv::status::kTranscript);
  std::error_code ec;
  std::filesystem::create_directories(transcript.parent_path(), ec);
  const int fd = ::open(transcript.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  const bool ok = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  ::close(fd);
  return ok ? 0 : 1;
}
