// The diagnostic log.
#include "gsn/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/files.h"
#include "platform/sync/sync.h"

namespace zv::gsn {

// Writes one text line per logged step, opening and closing the file each time. LogStep and Line
// end in LineWithData, which drops categories outside the mask, formats under the lock and hands
// the bytes to Append. The path is settled once here: prefix plus "Log.dat", left empty when the
// settings have none or it exceeds 259 characters, and then each write returns 0.
CGSNLog::CGSNLog(DWORD flagMask, const GSNLogSettings& settings) : flagMask_(flagMask) {
  if (!settings.hasPath) return;
  std::string path = settings.pathPrefix + "Log" + ".dat";
  if (path.size() <= kLogMaxPath) path_ = path;
}

std::string CGSNLog::FormatLine(DWORD tick, DWORD threadId, bool error, const char* message, const char* name,
                                int value, DWORD lastError) {
  // Minutes run on past the hour: tick 3725042 prints as 62:05.042.
  char head[96];
  std::snprintf(head, sizeof(head), error ? "\r\n### %02u:%02u.%03u [%d] : " : "\r\n%02u:%02u.%03u [%d] : ",
                unsigned(tick / 60000), unsigned(tick / 1000 % 60), unsigned(tick % 1000), int(threadId));
  std::string line = head;
  line += std::string(message ? message : "").substr(0, kLogMaxMessage);
  if (name) {
    std::string part = " : " + std::string(name) + " = " + std::to_string(value);
    line += part.substr(0, kLogMaxNamePart);
  }
  if (error) line += " : LastError = " + std::to_string(int(lastError));
  // Message and name part can take 254 characters together, so with the head in front this cut may
  // drop the LastError text.
  if (line.size() > kLogMaxLine) line.resize(kLogMaxLine);
  return line;
}

int CGSNLog::Append(const std::string& bytes) {
  if (path_.empty()) return 0;
  std::filesystem::path host = zv::MapPath(std::string_view(path_));
  if (host.empty()) return 0;
  // Owner-only, appended, never through a link at the last component.
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  size_t off = 0;
  // A write may take only part of the bytes, so the loop continues from off and repeats
  // interrupted calls.
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += size_t(n);
  }
  ::close(fd);
  return off == bytes.size() ? 1 : 0;
}

int CGSNLog::LineWithData(DWORD category, DWORD mark, const void* data, size_t length, const char* message,
                          const char* name, int value) {
  if (!(category & flagMask_)) return 1;
  std::lock_guard<std::mutex> hold(lock_);
  DWORD saved = GetLastError();
  // Both error values are restored at the end, so logging between a failed call and its check does
  // not disturb them.
  int saved_errno = errno;
  std::string text = FormatLine(GetTickCount(), GetCurrentThreadId(), (mark & kMarkError) != 0, message, name,
                                value, saved);
  // Data is added after the 255-character cut: 300 bytes show as Data(300) followed by the first
  // 256.
  if ((mark & kMarkData) && data && length) {
    text += "\r\n Data(" + std::to_string(length) + "): ";
    text.append(static_cast<const char*>(data), length < kLogMaxData ? length : kLogMaxData);
  }
  int rc = Append(text);
  errno = saved_errno;
  SetLastError(saved);
  return rc;
}

int CGSNLog::Line(DWORD category, DWORD mark, const char* message, const char* name, int value) {
  return LineWithData(category, mark & ~kMarkData, nullptr, 0, message, name, value);
}

int LogStep(CGSNLog* log, const char* message, const char* name, int value) {
  if (!log) return 0;
  return log->Line(kLogQuery, value < 0 ? kMarkError : 0, message, name, value);
}

}  // namespace zv::gsn
