// The configuration file (".zpc") that carries one favourite from one
// printer to another: exactly 7,584 bytes, little-endian, no signature --
// the icon id (u32 at 0), the name (33 UTF-16 code units at 4), the comment
// (256 at 70), the favourite's 7,000-byte DEVMODE (at 582) and two zero
// bytes.  Its password field is always zero.  The export and import of the
// favourites page run over it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace UIProc {

class CPsDlgObj;

inline constexpr size_t kFavoriteFileSize = 7584;
inline constexpr size_t kFavoriteFileIcon = 0, kFavoriteFileName = 4, kFavoriteFileComment = 70,
                        kFavoriteFileDevmode = 582;
inline constexpr size_t kFavoriteFileNameUnits = 33, kFavoriteFileCommentUnits = 256;

// The messages of the import (caption 2002).
inline constexpr DWORD kFavoriteCaption = 2002;
inline constexpr DWORD kImportRenameQuestion = 5030, kImportEmptyName = 7020, kImportBadFile = 7021,
                       kImportOtherDriver = 7022, kImportTooMany = 7023, kImportBuiltinName = 7024;

struct FavoriteRecord {
    DWORD icon = 0;
    std::u16string name;     // at most 32 characters
    std::u16string comment;  // at most 255 characters
    std::vector<BYTE> devmode;  // 7,000 bytes
};

// The file's bytes (the name and comment cut to their fields, the password
// zeroed); empty when the DEVMODE is not 7,000 bytes.
std::vector<BYTE> EncodeFavoriteFile(const FavoriteRecord& record);
// The record of a file: nullopt unless it is exactly 7,584 bytes.  The name
// and comment are read within their fields up to the first NUL (a name
// without one is cut at 32 characters, a comment at 255); the password of
// the DEVMODE is zeroed.  The DEVMODE is not checked here.
std::optional<FavoriteRecord> DecodeFavoriteFile(std::span<const BYTE> bytes);
// The device name of a 7,000-byte DEVMODE (its first 32 code units up to
// the first NUL).
std::u16string DevmodeDeviceName(const BYTE* devmode);
// The proposed file name: the text without " * / : < > ? \ |, then ".zpc",
// cut to 259 characters.
std::u16string FavoriteFileName(const std::u16string& displayText);

// The export button: asks for a path (the save dialog) and writes the
// current favourite's record there, through a temporary file renamed over
// the target, so that a failed export leaves an existing file whole.  The
// comment is the text of control 10709 when the dialog has it.  1 when
// written; 0 for Cancel or a failure (no message).  The dialog's controls
// are refreshed after the dialog.
int ExportFavorite(CPsDlgObj* dialog);
// The import button: asks for a file (the open dialog), checks it (size,
// DEVMODE, driver, name) with the messages above, adds the favourite after
// item 101 with the next number, stores its DEVMODE (with that number at
// 2380) and applies it.  A favourite whose DEVMODE cannot be stored is
// removed again.  1 when a favourite was added.
int ImportFavorite(CPsDlgObj* dialog);

// The name the import gives a favourite whose name a user favourite has:
// "(n) - name" cut to 32 characters for the first n from 1 that no user
// favourite has, the tenth form when all ten are taken.
std::u16string RenamedFavorite(CPsDlgObj* dialog, const std::u16string& name);

}  // namespace UIProc
