/*
 * Gives the analyser its file access: existence tests, whole-file reads, writes and appends,
 * output folders, and page images inserted into form files. Wide paths go either straight to the
 * Win32-style calls or through MapPath to a host path for lstat, mkdir and the filesystem library.
 * The functions keep no state between calls and report 1 or 0. CanWriteFolder falls back on
 * CommonOutputFolder, which FormFolder also builds on, and both rely on MakeSharedFolder to create
 * and check each level.
 */
#include "ui/analyser/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/base/strings.h"

namespace zv::analyser {

namespace fs = std::filesystem;

namespace {

// The analyser reads no input beyond this size.
constexpr size_t kMaxInputBytes = size_t{1} << 30;

size_t LastSeparator(const std::u16string& path) { return path.find_last_of(u"\\/"); }

// A folder several accounts share: no link, nobody but its owner (this
// account or the administrator) can write it.
bool SharedFolderOk(const fs::path& host) {
  struct stat st;
  // lstat describes a link itself rather than its target, so a link to a folder fails S_ISDIR
  // here.
  return ::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0) &&
         !(st.st_mode & 0002);
}

// Makes a shared folder (0755) when missing and checks it.
bool MakeSharedFolder(const std::u16string& path) {
  const fs::path host = zv::MapPath(std::u16string_view(path));
  if (host.empty()) return false;
  // A folder that already exists keeps its mode; EEXIST goes on to the check below, which also
  // turns down a plain file of that name.
  if (::mkdir(host.c_str(), 0755) == 0)
    ::chmod(host.c_str(), 0755);  // whatever the umask
  else if (errno != EEXIST)
    return false;
  return SharedFolderOk(host);
}

int WriteFileAt(const std::u16string& path, const void* data, size_t size, DWORD disposition, bool append) {
  HANDLE h = ::CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  // OPEN_ALWAYS leaves the position at the start, so without this move an append would overwrite
  // the first bytes of the file.
  if (append) ::SetFilePointer(h, 0, nullptr, FILE_END);
  DWORD written = 0;
  // With size 0 nothing is written, but the open has already created the file, or emptied it under
  // CREATE_ALWAYS.
  if (size) ::WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr);
  ::CloseHandle(h);
  return 1;  // the result tells whether the file opened
}

}  // namespace

int FileExists(const std::u16string& path) {
  const DWORD a = ::GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str()));
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int AnsiToWide(std::string_view text, std::u16string& out) {
  out = zv::MbToU16(text, CP_ACP);
  return out.empty() ? 0 : 1;
}

// The buffer is cleared first, so every failure leaves it empty. The added zero counts in its
// size: a 3-byte file gives size() 4.
int ReadWholeFile(const std::u16string& path, std::string& buffer) {
  buffer.clear();
  const fs::path host = zv::MapPath(std::u16string_view(path));
  if (host.empty()) return 0;
  std::error_code ec;
  if (!fs::is_regular_file(host, ec)) return 0;
  auto bytes = zv::ReadWholeFile(host, kMaxInputBytes);
  if (!bytes || bytes->empty()) return 0;
  buffer = std::move(*bytes);
  buffer.push_back('\0');
  return 1;
}

// The separator itself is dropped, so "C:\a\b.txt" gives "C:\a". Without a separator `folder`
// keeps its old value.
int FolderOfPath(const std::u16string& path, std::u16string& folder) {
  const size_t at = LastSeparator(path);
  if (at == std::u16string::npos) return 0;
  folder = path.substr(0, at);
  return 1;
}

int CreateFolder(const std::u16string& folder, const std::u16string& name) {
  std::u16string path = folder;
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  path += name;
  if (::CreateDirectoryW(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr)) return 1;
  // CreateDirectoryW also fails when the name already exists, so the attributes decide: an
  // existing folder counts as success, a file of that name does not.
  const DWORD a = ::GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str()));
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int CommonOutputFolder(std::u16string& folder) {
  WCHAR base[MAX_PATH] = {};
  if (!::SHGetSpecialFolderPathW(nullptr, base, CSIDL_COMMON_APPDATA, TRUE)) return 0;
  const std::u16string zavro = std::u16string(reinterpret_cast<const char16_t*>(base)) + u"\\ZAVRO";
  const std::u16string txa9 = zavro + u"\\TXA9";
  // Outer folder first, since mkdir makes one level at a time. `folder` is set once both have
  // passed.
  if (!MakeSharedFolder(zavro) || !MakeSharedFolder(txa9)) return 0;
  folder = txa9;
  return 1;
}

int FormFolder(std::u16string& folder) {
  std::u16string common;
  if (!CommonOutputFolder(common)) return 0;
  const std::u16string forms = common + u"\\FORM";
  if (!MakeSharedFolder(forms)) return 0;
  folder = forms;
  return 1;
}

int IsPlainFile(const std::u16string& path) {
  const fs::path host = zv::MapPath(std::u16string_view(path));
  struct stat st;
  return !host.empty() && ::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int IsLink(const std::u16string& path) {
  const fs::path host = zv::MapPath(std::u16string_view(path));
  struct stat st;
  return !host.empty() && ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? 1 : 0;
}

int CanWriteFolder(std::u16string& folder) {
  // A new file of a name nobody has (created exclusively), so no file of
  // the user's is ever truncated or deleted by the probe.
  WCHAR probe[MAX_PATH] = {};
  bool appended = false;
  // With 0 as the unique number, GetTempFileNameW creates the file itself, which is why the open
  // below uses OPEN_EXISTING.
  if (::GetTempFileNameW(reinterpret_cast<LPCWSTR>(folder.c_str()), reinterpret_cast<LPCWSTR>(u"zvp"), 0, probe)) {
    const std::u16string name(reinterpret_cast<const char16_t*>(probe));
    const uint32_t one = 1;
    HANDLE h = ::CreateFileW(probe, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD n = 0;
      // The second write continues where the first ended, so success shows that the file can also
      // grow.
      appended = ::WriteFile(h, &one, 4, &n, nullptr) && ::WriteFile(h, &one, 4, &n, nullptr);
      ::CloseHandle(h);
    }
    // Runs after the handle is closed, and also when the open or a write failed, so the probe file
    // does not stay behind.
    if (FileExists(name)) ::DeleteFileW(probe);
  }
  if (appended) return 1;
  return CommonOutputFolder(folder);
}

int LowerExtension(const std::u16string& path, std::u16string& ext) {
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos) return 0;
  ext = path.substr(dot);
  for (char16_t& c : ext) c = static_cast<char16_t>(::ToLowerW(static_cast<WCHAR>(c)));
  return 1;
}

int WriteNewFile(const std::u16string& path, const void* data, size_t size) {
  return WriteFileAt(path, data, size, CREATE_ALWAYS, false);
}

int AppendToFile(const std::u16string& path, const void* data, size_t size) {
  return WriteFileAt(path, data, size, OPEN_ALWAYS, true);
}

int EmbedPageImage(const std::u16string& path, const void* heads, size_t headsSize, const void* pixels,
                   size_t pixelsSize) {
  using namespace form;
  std::u16string ext;
  if (!LowerExtension(path, ext) || ext != u".zfp") return 0;
  // An existing file only: nothing is created when it is missing.
  const fs::path host = zv::MapPath(std::u16string_view(path));
  if (host.empty()) return 0;
  std::error_code ec;
  if (!fs::is_regular_file(host, ec)) return 0;
  auto old = zv::ReadWholeFile(host, kMaxInputBytes);
  // 320 bytes is the least that lets the flag byte at offset 319 be read, and it covers the header
  // strings copied below.
  if (!old || old->size() < 320) return 0;
  const std::string& f = *old;
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  // The first four bytes hold the offset of the print data; its value tells the two layouts apart.
  const uint64_t h = zv::le::get32(b, 0);
  if (h > f.size()) return 0;
  const uint64_t added = uint64_t{headsSize} + pixelsSize;
  std::string out;
  // No image block yet: the result is the 319 header bytes, the new 640-byte block, heads, pixels,
  // then the print data. With 5000 bytes added, the print data moves from 319 to 959 + 5000 =
  // 5959.
  if (h == kPlainDataOffset) {
    const uint64_t dataOffset = kFirstImageOffset + added;
    if (dataOffset > UINT32_MAX) return 0;
    std::string block(kImageBlockSize, '\0');
    block[0] = 1;
    // Offsets are file offsets, so kBlockFlagOffset is subtracted to index the block: the name at
    // 321 lands at 2. The source ends at its first zero or after maxBytes.
    auto putWide = [&](size_t fileOffset, size_t from, size_t maxBytes, size_t chars) {
      std::string_view s(f.data() + from, maxBytes);
      s = s.substr(0, s.find('\0'));
      std::u16string w;
      AnsiToWide(s, w);
      // Keeps the last character free; the block starts zero-filled, so the string stays
      // terminated.
      if (w.size() > chars - 1) w.resize(chars - 1);
      for (size_t i = 0; i < w.size(); ++i) {
        block[fileOffset - kBlockFlagOffset + 2 * i] = static_cast<char>(w[i] & 0xFF);
        block[fileOffset - kBlockFlagOffset + 2 * i + 1] = static_cast<char>(w[i] >> 8);
      }
    };
    putWide(kBlockNameOffset, kNameOffset, kNameBytes, kBlockNameChars);
    putWide(kBlockSecondOffset, kSecondOffset, kSecondBytes, kBlockSecondChars);
    zv::le::put32(reinterpret_cast<uint8_t*>(block.data()), kBlockImageOffset - kBlockFlagOffset, kFirstImageOffset);
    out.reserve(f.size() + kImageBlockSize + added);
    out.append(f, 0, kPlainDataOffset);
    zv::le::put32(reinterpret_cast<uint8_t*>(out.data()), 0, static_cast<uint32_t>(dataOffset));
    out += block;
  } else {
    // Only the layout with a page-image block: its flag set and the print
    // data behind it. Any other layout is left as it is.
    if (b[kBlockFlagOffset] != 1 || h < kFirstImageOffset) return 0;
    // The new image goes in at the old print-data offset, behind whatever is stored there, and the
    // image offset is pointed at it. With h 5959 and 2000 bytes added, the image starts at 5959
    // and the print data at 7959.
    const uint64_t dataOffset = h + added;
    if (dataOffset > UINT32_MAX) return 0;
    out.reserve(f.size() + added);
    out.append(f, 0, h);
    zv::le::put32(reinterpret_cast<uint8_t*>(out.data()), kBlockImageOffset, static_cast<uint32_t>(h));
    zv::le::put32(reinterpret_cast<uint8_t*>(out.data()), 0, static_cast<uint32_t>(dataOffset));
  }
  if (headsSize) out.append(static_cast<const char*>(heads), headsSize);
  if (pixelsSize) out.append(static_cast<const char*>(pixels), pixelsSize);
  // Print data is copied unchanged from its old start, which equals h in both layouts.
  out.append(f, h == kPlainDataOffset ? kPlainDataOffset : h, std::string::npos);
  return zv::ReplaceFileAtomic(host, std::string_view(out)) ? 1 : 0;
}

}  // namespace zv::analyser
