// The library's diagnostic log: one line per step of a query with its result
// code, optionally the data that passed. Off unless the settings switch
// categories on and name a path.
#pragma once

#include <mutex>
#include <string>

#include "gsn/settings.h"
#include "platform/base/types.h"

namespace zv::gsn {

// Categories (bits of the flag mask).
constexpr DWORD kLogPrinterInf = 1;     // the local channel's printer objects
constexpr DWORD kLogBidi = 2;           // the bidirectional channel
constexpr DWORD kLogQuery = 4;          // dispatcher, network and local queries
constexpr DWORD kLogLifetime = 0x80000000;  // creation and destruction of printer objects

// Marks: bit 0 the error mark; bit 1 asks for a line's data to follow.
constexpr DWORD kMarkError = 1;
constexpr DWORD kMarkData = 2;

constexpr size_t kLogMaxPath = 259;
constexpr size_t kLogMaxMessage = 127;
constexpr size_t kLogMaxNamePart = 127;
constexpr size_t kLogMaxLine = 255;
constexpr size_t kLogMaxData = 256;

class CGSNLog {
 public:
  CGSNLog(DWORD flagMask, const GSNLogSettings& settings);

  // 1 when written or skipped (category off), 0 when the write failed.
  int Line(DWORD category, DWORD mark, const char* message, const char* name, int value);
  int LineWithData(DWORD category, DWORD mark, const void* data, size_t length, const char* message,
                   const char* name, int value);

  // The log file's Windows path ("" when there is none).
  const std::string& Path() const { return path_; }

  // The text of one line: "\r\n[### ]mm:ss.mmm [tid] : message[ : name = value][ : LastError = n]",
  // minutes not wrapped at 60, the message cut at 127 characters, the name part
  // at 127, the whole at 255.
  static std::string FormatLine(DWORD tick, DWORD threadId, bool error, const char* message, const char* name,
                                int value, DWORD lastError);

 private:
  int Append(const std::string& bytes);

  std::mutex lock_;
  std::string path_;
  DWORD flagMask_;
};

// The short form of the queries' lines: category 4, the error mark when the
// value is negative. 0 when there is no log.
int LogStep(CGSNLog* log, const char* message, const char* name, int value);

}  // namespace zv::gsn
