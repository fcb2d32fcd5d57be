// The analyser's files: the whole-file read, the folder helpers, the
// output-folder probe with its common-data fallback, and the page images
// stored in form files.
//
// Paths are Windows paths (wide); host paths are taken too, so a folder ends
// at the last backslash or slash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace zv::analyser {

// Form-file layout: the header and its first block, the page-image block
// behind them, and the fields of the header the analyser reads.
namespace form {
constexpr uint32_t kPlainDataOffset = 319;  // print data of a file without a page image
constexpr uint32_t kImageBlockSize = 640;
constexpr uint32_t kFirstImageOffset = 959;  // 319 + 640
constexpr size_t kNameOffset = 4;
constexpr size_t kNameBytes = 25;  // up to the second string
constexpr size_t kSecondOffset = 29;
constexpr size_t kSecondBytes = 256;  // up to the end of the header
constexpr size_t kOrientationOffset = 301;
constexpr size_t kResolutionOffset = 302;
constexpr size_t kColourOffset = 304;
constexpr size_t kWidthOffset = 307;
constexpr size_t kHeightOffset = 309;
constexpr size_t kHeaderBytes = 311;  // the header fields above end here
// Inside the page-image block (file offsets).
constexpr size_t kBlockFlagOffset = 319;
constexpr size_t kBlockNameOffset = 321;
constexpr size_t kBlockNameChars = 26;  // 25 and a zero
constexpr size_t kBlockSecondOffset = 373;
constexpr size_t kBlockSecondChars = 252;  // 251 and a zero
constexpr size_t kBlockImageOffset = 877;
}  // namespace form

// 1 when `path` names a file (not a folder).
int FileExists(const std::u16string& path);
// The ANSI text as a wide string (replacing `out`); 0 when it yields nothing.
int AnsiToWide(std::string_view text, std::u16string& out);

// The whole file and a zero byte after it; 0 for a missing, empty or
// unreadable file (or one beyond what the analyser reads).
int ReadWholeFile(const std::u16string& path, std::string& buffer);
// The part of the path before its last separator; 0 when it has none.
int FolderOfPath(const std::u16string& path, std::u16string& folder);
// folder + separator + name, made when missing; 1 when it exists afterwards.
int CreateFolder(const std::u16string& folder, const std::u16string& name);
// "ZAVRO\TXA9" in the machine's common application-data folder, made when
// missing (shared folders: 0755, accepted only when no link and no account
// but their owner can write them); 1 when both are there.
int CommonOutputFolder(std::u16string& folder);
// "FORM" in CommonOutputFolder's folder, made when missing under the same
// rule; 1 when it is there.
int FormFolder(std::u16string& folder);
// 1 when the path names a regular file itself (not through a link).
int IsPlainFile(const std::u16string& path);
// 1 when the path is a symbolic link.
int IsLink(const std::u16string& path);
// 1 when a file can be written and appended to in the folder (probed with a
// new uniquely named file, which is removed again); otherwise the folder
// becomes CommonOutputFolder's and that gives the result.
int CanWriteFolder(std::u16string& folder);
// The extension from the last "." on, lower case; 0 without a ".".
int LowerExtension(const std::u16string& path, std::u16string& ext);
// Creates or truncates the file and writes the bytes; 1 when it opened.
int WriteNewFile(const std::u16string& path, const void* data, size_t size);
// Opens or creates the file and writes at its end; 1 when it opened.
int AppendToFile(const std::u16string& path, const void* data, size_t size);
// Stores a page image (the bitmap heads and the pixels) in front of the
// print data of an existing form file; the file is replaced whole (written
// under a temporary name, then renamed). 1 when it was rewritten.
int EmbedPageImage(const std::u16string& path, const void* heads, size_t headsSize, const void* pixels,
                   size_t pixelsSize);

}  // namespace zv::analyser
