/*
 * Turns a form file into the byte stream that stores its form on the printer. SplFormUploadPath
 * decides from the settings whether a form is to be sent and which file holds it.
 * SplBuildFormUpload reads that file whole and hands it to SplFormUploadBytes, which checks the
 * header and wraps the page data in the storage commands. On a refusal the caller's bytes are left
 * untouched, and the reason is set if asked for.
 */
#include "spool/form_upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <strings.h>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "render/spoolstream/job_settings.h"
#include "spool/rkp_frame.h"
#include "spool/save_file.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;

namespace {

// Form-file header fields.
constexpr size_t kFormNameOffset = 4;
constexpr size_t kFormNameBytes = 25;
constexpr size_t kFormNumberOffset = 279;
constexpr size_t kFormValueOffset = 283;
constexpr size_t kFormAttributeOffset = 285;
constexpr size_t kFormAttributeBytes = 34;
constexpr size_t kFormColourOffset = kFormAttributeOffset + 19;  // 1 colour form, 2 monochrome
// The attributes end at 285 + 34 = 319, so a file of at least this length covers every header
// field read here.
constexpr uint32_t kFormPlainHeader = 319;
constexpr uint32_t kFormImageHeader = 959;

// The form-information record the storage form's kind-3 block holds.
constexpr size_t kFormRecordBytes = 71;

// 1 to 24 characters, each one of ! % ' ( ) - 0-9 A-Z _ a-z.
bool IsUploadFormName(const std::string& name) {
  if (name.empty() || name.size() > 24) return false;
  // isalnum needs the unsigned value. strchr would also match a zero byte, but the caller cuts the
  // name at the first one.
  for (unsigned char c : name)
    if (!std::isalnum(c) && !std::strchr("!%'()-_", c)) return false;
  return true;
}

}  // namespace

std::optional<std::string> SplFormUploadPath(std::span<const uint8_t> settings) {
  if (settings.size() < jsr::kSize) return std::nullopt;
  jsr::View v(settings);
  if (v.U16(jsr::kLanguageId) == 1041 || v.U16(jsr::kNoHeaderWord) != 0 || !(v.U32(jsr::kSaveToFile) & 1) ||
      v.U16(jsr::kSaveToFileKind) != 3)
    return std::nullopt;
  std::string path = RkpFileInfoPath(settings);
  // Five characters leave at least one before the extension, whose case does not matter.
  if (path.size() < 5 || strcasecmp(path.c_str() + path.size() - 4, ".zfp") != 0) return std::nullopt;
  return path;
}

bool SplFormUploadBytes(std::span<const uint8_t> file, std::string* bytes, std::string* reason) {
  auto refuse = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (file.size() < kFormPlainHeader) return refuse("shorter than a form file's header");
  const uint32_t dataOffset = le::get32(file.data(), 0);
  if (dataOffset != kFormPlainHeader && dataOffset < kFormImageHeader) return refuse("not a form file's header length");
  // A header length equal to the file size passes and sends a form with empty page data.
  if (dataOffset > file.size()) return refuse("header length past the file's end");
  const char* nameField = reinterpret_cast<const char*>(file.data() + kFormNameOffset);
  // A field without a terminator yields 25 characters, which the name rule refuses.
  const std::string name(nameField, strnlen(nameField, kFormNameBytes));
  if (!IsUploadFormName(name)) return refuse("form name outside the form-name rule");

  // Record layout: marker at 0, number at 6, name at 10, attributes at 35 and value at 69, ending
  // at 71. Bytes 8 and 9 stay zero, and a 24-character name still has a zero byte after it.
  uint8_t record[kFormRecordBytes] = {};
  std::memcpy(record, "FMI001", 6);
  std::memcpy(record + 6, file.data() + kFormNumberOffset, 2);
  std::memcpy(record + 10, name.data(), name.size());
  std::memcpy(record + 35, file.data() + kFormAttributeOffset, kFormAttributeBytes);
  std::memcpy(record + 69, file.data() + kFormValueOffset, 2);

  std::string out;
  // The 160 covers all that surrounds the page data: at most 26 + 32 + 10 + 71 + 5 = 144 bytes.
  out.reserve(file.size() - dataOffset + 160);
  out += file[kFormColourOffset] == 1 ? "@RKP EN LA=VKX/PAGE-COLOR\n" : "@RKP EN LA=VKX/PAGE\n";
  out += '\x1d';
  // The number in front counts only the bytes after the M: a form named LOGO gives "4bfo{MLOGO".
  out += std::to_string(name.size()) + "bfo{M" + name;
  out += '\x1d';
  out += std::to_string(kFormRecordBytes) + ";3ifo{M";
  // The length is passed explicitly because the record contains zero bytes.
  out.append(reinterpret_cast<const char*>(record), kFormRecordBytes);
  out.append(reinterpret_cast<const char*>(file.data()) + dataOffset, file.size() - dataOffset);
  // The literal is split because e and f are hex digits and would otherwise be read as part of the
  // escape.
  out += "\x1d" "efoM";
  *bytes = std::move(out);
  return true;
}

bool SplBuildFormUpload(const std::string& windowsPath, std::string* bytes, std::string* reason) {
  auto refuse = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (SplPathHasDotDot(windowsPath)) return refuse("a \"..\" in the form file's path");
  const auto host = zv::MapPath(std::string_view(windowsPath));
  if (host.empty()) return refuse("the form file's path names no file");
  const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse("the form file cannot be opened");
  struct stat st;
  std::string file;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) {
    ::close(fd);
    return refuse("the form file is not a regular file");
  }
  // Checked before the buffer is sized, so the limit also bounds the memory taken.
  if (static_cast<uint64_t>(st.st_size) > kMaxUploadedForm) {
    ::close(fd);
    return refuse("the form file is larger than a form can be");
  }
  file.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // Short reads go on and interrupted ones are repeated. A file that shrank meanwhile ends the
  // loop early and is refused below.
  while (got < file.size()) {
    const ssize_t r = ::read(fd, file.data() + got, file.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  if (got != file.size()) return refuse("the form file cannot be read whole");
  return SplFormUploadBytes(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), bytes, reason);
}

}  // namespace zv::spl
