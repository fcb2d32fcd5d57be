// zvhost trace: switches the driver's trace in the machine's settings store
// ("TraceMode" under SOFTWARE\ZAVRO\PRINTER) and shows the trace log.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/audf.h"
#include "common/trace_log.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"

#include "tools/zvhost/host.h"
#include "tools/zvhost/trace_filter.h"

namespace zvhost {
namespace {

// The mode is stored as text, not as a number. The size counts the terminator, as REG_SZ data
// should: "0x31" is written as 5 bytes.
void SetTraceMode(const char* text) {
  HKEY key = nullptr;
  DWORD r = ZVAUDFCreateKeyEx(nullptr, "SOFTWARE\\ZAVRO\\PRINTER", KEY_ALL_ACCESS, &key, nullptr);
  if (r != 0) Fail(3, "cannot open the settings store: " + Win32Text(r));
  r = ZVAUDFSetValueEx(key, "TraceMode", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       DWORD(std::string(text).size() + 1));
  // The key is closed even when the write failed, and either failure is reported.
  DWORD closed = ZVAUDFCloseKey(key);
  if (r != 0 || closed != 0) Fail(3, "cannot write TraceMode to the settings store");
}

fs::path TraceLogPath() {
  WCHAR folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE))
    Fail(3, "the common application data folder is not known");
  return zv::MapPath(std::u16string_view(std::u16string(folder) + kTraceLogTail));
}

// --dumps may only be the second word and not with off. An unknown first word passes this test and
// gets the usage from the last branch.
int Trace(const std::vector<std::string>& a) {
  const bool dumps = a.size() == 2 && a[1] == "--dumps";
  if (a.empty() || a.size() > 2 || (a.size() == 2 && (!dumps || a[0] == "off")))
    Fail(1, "usage: zvhost trace on [--dumps] | off | show [--dumps]");
  // The two values differ only in bit 0x20, which adds the object dumps.
  if (a[0] == "on") {
    // Lifecycle lines, drawing entry lines and, with --dumps, the object dumps.
    SetTraceMode(dumps ? "0x31" : "0x11");
    std::printf("TraceMode %s: tracing on%s\n", dumps ? "0x31" : "0x11", dumps ? " with object dumps" : "");
  } else if (a[0] == "off") {
    SetTraceMode("0");
    std::printf("TraceMode 0: tracing off\n");
  } else if (a[0] == "show") {
    fs::path log = TraceLogPath();
    // Binary mode lets the filter see carriage returns and control bytes unchanged.
    std::ifstream f(log, std::ios::binary);
    // A log that cannot be opened is reported as absent and is not an error: the command still
    // returns 0.
    if (!f) {
      std::printf("No trace log (%s)\n", log.string().c_str());
      return 0;
    }
    // The trace lines; with --dumps also the object dumps between them.
    TraceLogFilter filter(dumps, [](std::string_view line) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
    });
    std::vector<char> piece(1 << 16);
    // The last read usually comes up short and fails, yet its bytes still count. A log of 70,000
    // bytes gives 65,536, then a failed read with 4,464, then one with 0, which ends the loop.
    while (f.read(piece.data(), std::streamsize(piece.size())) || f.gcount() > 0)
      filter.Feed(std::string_view(piece.data(), size_t(f.gcount())));
    // Tells a read error from the ordinary end of the file, which also stops the loop.
    if (f.bad()) Fail(3, "cannot read the trace log " + log.string());
    filter.Finish();
  } else {
    Fail(1, "usage: zvhost trace on [--dumps] | off | show [--dumps]");
  }
  return 0;
}

CommandRegistrar traceCmd{{"trace",
                           "  trace on [--dumps] | off | show [--dumps]\n"
                           "                      switch the driver's trace (TraceMode in the settings\n"
                           "                      store; --dumps adds the drawing calls' object dumps) or\n"
                           "                      show the lines of trace.log (--dumps: with the dumps)\n",
                           42, true, Trace}};

}  // namespace
}  // namespace zvhost
