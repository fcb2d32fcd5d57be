/*
 * Stamps messages into a caller's buffer and appends finished text to one shared log file. The two
 * steps are independent: the formatter touches no file, and the appender takes any null-terminated
 * text. Each append opens the log, moves it aside if it is full, writes at the end and closes it,
 * so no handle outlives a call.
 */
#include "common/trace_log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/sync/sync.h"

namespace {

// The trace log is shared by the driver's processes of one group: owner and
// group write, others read nothing.
SECURITY_ATTRIBUTES* TraceFileAttributes() {
  // Both objects are static because the returned pointer, and the pointer to mode inside sa, must
  // stay valid after the return.
  static zv::FileModeDescriptor mode{zv::FileModeDescriptor::kMagic, 0660};
  static SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &mode, FALSE};
  return &sa;
}

HANDLE OpenTraceLog(const std::u16string& path) {
  return CreateFileW(path.c_str(), GENERIC_ALL, FILE_SHARE_READ, TraceFileAttributes(), OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

size_t FormatTraceLine(const char* message, char (&line)[kTraceLineSize]) {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  int n = std::snprintf(line, sizeof line, "%-40s ,%02d::%02d::%02d.%03d,%04d,%04d\r\n", message ? message : "",
                        now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                        static_cast<int>(GetCurrentProcessId()), static_cast<int>(GetCurrentThreadId()));
  if (n < 0) {
    line[0] = 0;
    return 0;
  }
  // snprintf returns the uncut length, so a 300-character result is reported as 255, the
  // characters really in line.
  return static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
}

void AppendTraceLog(const char* line, const char* raw) {
  WCHAR folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, TRUE)) return;
  std::u16string path = std::u16string(folder) + kTraceLogTail;

  HANDLE file = OpenTraceLog(path);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD size = GetFileSize(file, nullptr);
  // INVALID_FILE_SIZE is the largest DWORD and would pass the limit test, so a failed size query
  // must be excluded or it would rotate the log.
  if (size != INVALID_FILE_SIZE && size >= kTraceLogLimit) {
    // Start a new log; the previous one is kept as trace.log.old.
    CloseHandle(file);
    std::u16string old = std::u16string(folder) + kTraceLogOldTail;
    MoveFileExW(path.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
    // If the rename failed, OPEN_ALWAYS opens the full log again and the text is still appended.
    file = OpenTraceLog(path);
    if (file == INVALID_HANDLE_VALUE) return;
  }
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  if (line != nullptr) WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
  if (raw != nullptr) WriteFile(file, raw, static_cast<DWORD>(std::strlen(raw)), &written, nullptr);
  CloseHandle(file);
}
