// Stand-in for the bidirectional-communication library (the sample INI's
// zvqkapi.dll under QKAPIModule and the printer-data module names): the
// exports the UI library's binding looks up, each recording its call as one
// line of the transcript C:\ZVQkapi\transcript.txt.  There is no printer
// behind it yet: the device id is empty, channel 1 is available and opens
// as handle 1, the status is a canned reply, nothing is received.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/base/types.h"

namespace {

// The canned status reply.
constexpr char kReply[] = "ZVQKAPI STATUS 0 READY";

void Record(const std::string& line) {
  const auto path = zv::MapPathUtf8("C:\\ZVQkapi\\transcript.txt");
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

std::string Port(LPCWSTR port) { return port != nullptr ? zv::ToUtf8(port) : "(null)"; }
std::string Size(const DWORD* size) { return size != nullptr ? std::to_string(*size) : "(null)"; }

}  // namespace

ZV_EXPORT LONG QKGetDeviceID(LONG one, LPCWSTR port, LPVOID buffer, DWORD* size) {
  Record("QKGetDeviceID " + std::to_string(one) + " port=" + Port(port) + " size=" + Size(size));
  if (size == nullptr) return -2;
  if (buffer != nullptr && *size > 0) static_cast<char*>(buffer)[0] = 0;
  *size = 0;
  return 0;
}

ZV_EXPORT LONG QKGetAvailableChannel(LONG one, LPCWSTR port, LPVOID buffer, DWORD* size) {
  Record("QKGetAvailableChannel " + std::to_string(one) + " port=" + Port(port) + " size=" + Size(size));
  if (buffer != nullptr && size != nullptr && *size >= 4) {
    const DWORD channel = 1;
    std::memcpy(buffer, &channel, 4);
    *size = 4;
  }
  return 1;
}

ZV_EXPORT LONG QKOpenChannel(LONG one, LPCWSTR port, LONG channel) {
  Record("QKOpenChannel " + std::to_string(one) + " port=" + Port(port) + " channel=" + std::to_string(channel));
  return channel == 1 ? 1 : -1;
}

// A null buffer asks for the size; a buffer too small is refused (-3).
ZV_EXPORT LONG QKGetStatus(HANDLE channel, BYTE* buffer, DWORD* size) {
  Record("QKGetStatus channel=" + std::to_string(reinterpret_cast<uintptr_t>(channel)) + " size=" + Size(size));
  if (size == nullptr) return -2;
  const DWORD need = sizeof kReply - 1;
  if (buffer == nullptr) {
    *size = need;
    return 0;
  }
  if (*size < need) return -3;
  std::memcpy(buffer, kReply, need);
  *size = need;
  return 0;
}

ZV_EXPORT LONG QKReceive(HANDLE channel, BYTE*, DWORD position, DWORD* size) {
  Record("QKReceive channel=" + std::to_string(reinterpret_cast<uintptr_t>(channel)) + " position=" +
         std::to_string(position) + " size=" + Size(size));
  if (size != nullptr) *size = 0;
  return 0;
}

ZV_EXPORT void QKRelease() { Record("QKRelease"); }
