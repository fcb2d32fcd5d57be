// zvhost print: a file's bytes sent raw to a printer's port.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/cab/cab.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

// A file without a size of its own (a device or a pipe) is sent up to this
// many bytes: /dev/zero would fill the disk with one job.
constexpr uint64_t kUnsizedInputLimit = uint64_t(256) << 20;

// The input is checked and opened before the printer, so a bad path starts no job. Input failures
// use code 2, spooler failures 3.
void Print(const std::u16string& name, const fs::path& file) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) Fail(2, file.string() + " is a folder, not a file");
  if (!fs::exists(file, ec)) Fail(2, file.string() + ": no such file");
  struct stat st {};
  // A failed stat also counts as unsized, so the limit then applies.
  const bool sized = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(2, "cannot read " + file.string());
  Printer pr(name);
  std::u16string doc = ToU16(file.filename().string());
  DOC_INFO_1W di{doc.data(), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD job = StartDocPrinterW(pr.get(), 1, reinterpret_cast<LPBYTE>(&di));
  if (!job) Fail(3, "cannot start a job on '" + ToUtf8(name) + "': " + Win32Text(GetLastError()));
  std::vector<char> buf(65536);
  uint64_t total = 0;
  while (in) {
    in.read(buf.data(), std::streamsize(buf.size()));
    // The last read usually comes up short and fails the stream, yet its bytes still count: 70000
    // bytes arrive as 65536, then 4464. A file of exactly 65536 needs a second read, which gives 0
    // and ends the loop.
    DWORD n = DWORD(in.gcount()), w = 0;
    if (!n) break;
    // Tested before the write, so the job never receives more than the limit; exactly 256 MiB
    // still passes.
    if (!sized && total + n > kUnsizedInputLimit) {
      AbortPrinter(pr.get());
      Fail(2, file.string() + " has no size of its own and gave more than " + std::to_string(kUnsizedInputLimit >> 20) +
                  " MiB; job " + std::to_string(job) + " was cancelled, nothing was sent");
    }
    if (!WritePrinter(pr.get(), buf.data(), n, &w)) {
      // Saved first, because AbortPrinter may change the last error.
      DWORD e = GetLastError();
      AbortPrinter(pr.get());
      Fail(3, "job " + std::to_string(job) + ": " + Win32Text(e));
    }
    total += n;
  }
  // Blocks that were all accepted can still fail here, so success is printed only after this call.
  if (!EndDocPrinter(pr.get()))
    Fail(3, "job " + std::to_string(job) + " could not be sent to the port: " + Win32Text(GetLastError()));
  std::printf("Job %u: %llu bytes sent to '%s'\n", job, static_cast<unsigned long long>(total), ToUtf8(name).c_str());
}


// Shares its name with the command in print_document.cpp, which passes its arguments on to this
// one when --document is not among them.
CommandRegistrar printCmd{{"print", "  print PRINTER FILE  send the bytes of FILE raw to the printer's port\n", 30, true,
                           [](const std::vector<std::string>& a) {
                             NeedArgs("print", a, 2);
                             Print(ToU16(a[0]), a[1]);
                             return 0;
                           }}};

}  // namespace
}  // namespace zvhost
