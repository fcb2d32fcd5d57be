// Cabinet files: iteration with a per-file callback in the shape of the setup
// API, and a C++ form to list, extract and create cabinets (over libgcab).
//
// Extraction never leaves a partial file: each file is decompressed whole
// (into memory, or for a cabinet holding a file above the in-memory limit
// into a private temporary folder) before it is written to its target. A
// truncated or damaged cabinet gives an error (ERROR_INVALID_DATA), and the
// file being extracted when the damage showed is not written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"

using PCWSTR = const WCHAR*;

// Notifications given to the callback of SetupIterateCabinetW.
constexpr UINT SPFILENOTIFY_CABINETINFO = 0x00000010;    // Param1: const CABINET_INFO_W*
constexpr UINT SPFILENOTIFY_FILEINCABINET = 0x00000011;  // Param1: FILE_IN_CABINET_INFO_W*, Param2: cabinet path
constexpr UINT SPFILENOTIFY_NEEDNEWCABINET = 0x00000012; // not sent: cabinet sets are not supported
constexpr UINT SPFILENOTIFY_FILEEXTRACTED = 0x00000013;  // Param1: const FILEPATHS_W*

// Answers to SPFILENOTIFY_FILEINCABINET.
constexpr UINT FILEOP_ABORT = 0;
constexpr UINT FILEOP_DOIT = 1;
constexpr UINT FILEOP_SKIP = 2;
constexpr UINT FILEOP_NEWPATH = 4;

struct FILE_IN_CABINET_INFO_W {
  PCWSTR NameInCabinet;
  DWORD FileSize;
  DWORD Win32Error;
  WORD DosDate;
  WORD DosTime;
  WORD DosAttribs;
  WCHAR FullTargetName[MAX_PATH];  // filled by the callback before FILEOP_DOIT
};

struct CABINET_INFO_W {
  PCWSTR CabinetPath;  // folder of the cabinet, with a trailing separator
  PCWSTR CabinetFile;  // its file name
  PCWSTR DiskName;
  USHORT SetId;
  USHORT CabinetNumber;
};

struct FILEPATHS_W {
  PCWSTR Target;  // where the file was (or was to be) written
  PCWSTR Source;  // the name in the cabinet
  UINT Win32Error;
  DWORD Flags;
};

using PSP_FILE_CALLBACK_W = UINT (*)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);

// Calls MsgHandler with SPFILENOTIFY_CABINETINFO once, then with
// SPFILENOTIFY_FILEINCABINET for each file in cabinet order. FILEOP_DOIT
// extracts the file to FullTargetName (a Windows-form path, mapped under the
// machine root, or a host path) and reports SPFILENOTIFY_FILEEXTRACTED, whose
// answer must be NO_ERROR to go on; FILEOP_SKIP passes the file by;
// FILEOP_ABORT ends the iteration (FALSE, last error ERROR_CANCELLED unless the
// callback set one). FALSE with ERROR_FILE_NOT_FOUND when the cabinet cannot be
// opened, ERROR_INVALID_DATA when it is damaged. CabinetFile is mapped like
// FullTargetName.
BOOL SetupIterateCabinetW(PCWSTR CabinetFile, DWORD Reserved, PSP_FILE_CALLBACK_W MsgHandler, PVOID Context);

namespace zv::cab {

enum class Compression { None, MSZIP };

struct Entry {
  std::u16string name;  // as stored ("dir\\file.txt" for files in folders)
  uint32_t size = 0;
  uint16_t dosDate = 0;
  uint16_t dosTime = 0;
  uint16_t attributes = 0;
};

// All functions take host paths (map Windows-form paths with zv::MapPath
// first). On failure they return false, set the last error and, when asked,
// describe the failure in *message.

bool List(const std::filesystem::path& cabinet, std::vector<Entry>* entries, std::string* message = nullptr);

// Extracts the file named `name` (compared without regard to case) to target.
// ERROR_FILE_NOT_FOUND when the cabinet holds no such file.
bool Extract(const std::filesystem::path& cabinet, std::u16string_view name, const std::filesystem::path& target,
             std::string* message = nullptr);

// Extracts every file below folder, making sub-folders for names with "\\" or
// "/". A cabinet holding a name that is absolute or climbs out of the folder
// ("..") is refused whole (ERROR_BAD_PATHNAME) before anything is written.
bool ExtractAll(const std::filesystem::path& cabinet, const std::filesystem::path& folder,
                std::vector<std::u16string>* extracted = nullptr, std::string* message = nullptr);

// Writes a cabinet of the given files ({name in cabinet, source file}), in one
// folder with the given compression, atomically (temporary file, then rename).
bool Create(const std::filesystem::path& cabinet,
            const std::vector<std::pair<std::u16string, std::filesystem::path>>& files, Compression compression,
            std::string* message = nullptr);

// The iteration behind SetupIterateCabinetW, for C++ callers. decide() is asked
// per file; it returns FILEOP_DOIT with *target set, FILEOP_SKIP or
// FILEOP_ABORT. extracted(), when given, is told the outcome of each
// extraction (0 or a Win32 error) and answers NO_ERROR to go on.
using DecideFn = std::function<UINT(const Entry& entry, std::filesystem::path* target)>;
using ExtractedFn = std::function<DWORD(const Entry& entry, const std::filesystem::path& target, DWORD error)>;
// The bytes of a file decompressed in memory as an iteration hands them
// over: where they lie and what keeps them there. Every copy shares the
// keeping; the bytes stay, unchanged, as long as one copy lives.
struct HeldBytes {
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> owner;
};
// What an iteration also tells or asks, each when given:
// - listed(): the cabinet's files in cabinet order, once, after its directory
//   was read and before any file is extracted; false ends the iteration with
//   nothing written (false, ERROR_CANCELLED), so one reading of the cabinet
//   serves both a check of every name and the extraction;
// - written(): the bytes of a file decompressed in memory, right after they
//   were written to its target (before extracted() is told); a caller that
//   keeps them keeps a copy of the HeldBytes, no copy of the bytes; not told
//   for a file that failed, nor when the cabinet holds a file above the
//   in-memory limit (its files go through a temporary folder);
// - handOnly(): a file it answers true for is, when decompressed in memory
//   and written() is given, only handed to written() and written nowhere
//   (extracted() is told it was placed); through the temporary folder it is
//   written to its target as any other.
struct IterateHooks {
  std::function<bool(const std::vector<Entry>& entries)> listed;
  std::function<void(const Entry& entry, const HeldBytes& bytes)> written;
  std::function<bool(const Entry& entry)> handOnly;
};
bool Iterate(const std::filesystem::path& cabinet, const DecideFn& decide, const ExtractedFn& extracted = nullptr,
             std::string* message = nullptr, const IterateHooks& hooks = {});

// The largest file size that extraction decompresses in memory (64 MiB); a
// cabinet holding a larger file is extracted through a temporary folder.
// Returns the limit before.
uint64_t SetInMemoryLimit(uint64_t bytes);

}  // namespace zv::cab
