// Installation of a printer model's configuration: the CFGX file's check key,
// the configuration cabinet that replaces a damaged CFGX file, and the install
// that turns the configuration XML into the UI core 2 cache files, the twelve
// CFGXBIN tables and the stored "FileTime".
//
// The check key is a damage check only: sixteen column sums of the file from
// offset 256 on, written as 32 upper-case hexadecimal digits after the text
// "<ar a=" and its opening quote in the file's first 256 bytes. It detects a
// file that was cut short or garbled, not one that was changed on purpose.
//
// Cabinet extraction never takes a file that was already lying in the shared
// CFGXCAB folder: every extraction goes into a fresh folder of its own below
// it (made for this process only), a cabinet entry is picked by its whole name
// (letter case aside), and an extraction counts only when the wanted file was
// really written.
//
// The install stores "FileTime" only when every file it is meant to write was
// written and reads back as written; a failed install leaves the earlier
// installation (its cache files, tables and "FileTime") as it was.
//
// Failures are reported by the results (0 or 1, as below) and by the thread's
// last error: ERROR_FILE_NOT_FOUND (a file, or a cabinet entry, is missing),
// ERROR_INVALID_DATA (a CFGX file that is too short, or a damaged cabinet or
// configuration document), ERROR_WRITE_FAULT (an output file was not written).
// They are also written to the trace log.
#pragma once

#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/types.h"
#include "platform/cab/cab.h"

class CFilePagePath;
namespace UICore {
class CUICore2;
}

namespace UserIF {

// Extraction state: the folder into which files were extracted (empty until
// an extraction succeeded).
class CCab {
public:
    CCab() = default;
    virtual ~CCab() = default;
    std::u16string folder;
};

}  // namespace UserIF

// The size below which a CFGX file is treated as missing.
inline constexpr DWORD kCfgxMinimumSize = 512;
// The characters at index 7 of the configuration file name of the seven
// variants in the cabinet, in extraction order.
inline constexpr char16_t kCfgxVariantLetters[] = u"12349CS";
// Name of the folder level below the model's folder that holds extractions.
inline constexpr WCHAR kCfgxCabFolderName[] = u"CFGXCAB";

// An open CFGX file. The handle is closed by the destructor (or CfgxFileClose).
struct CfgxFileState {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD size = 0;
    CfgxFileState() = default;
    CfgxFileState(const CfgxFileState&) = delete;
    CfgxFileState& operator=(const CfgxFileState&) = delete;
    ~CfgxFileState();
};

// Opens the file for reading (shared read) and keeps handle and size. 0 for a
// file that cannot be opened, and for one of 511 bytes or fewer (closed again,
// last error ERROR_INVALID_DATA).
int CfgxFileOpen(CfgxFileState* state, const WCHAR* path);
void CfgxFileClose(CfgxFileState* state);
// The 32 characters that follow "<ar a=" and one more character in the first
// 256 bytes (read as zero-terminated text): 1, or 0 and an empty text when the
// marker is not there.
int ReadCfgxHeaderKey(CfgxFileState* state, char out[48]);
// 1 when the first 256 bytes hold "<as a=" with "JA" 19 characters after its
// start.
int IsCfgxKeyCheckWaived(CfgxFileState* state);
// The check key of the open file: 1 with 32 upper-case digits, or 0 when the
// file is too short or cannot be read.
int ComputeCfgxKey(CfgxFileState* state, char out[48]);
// The same sums over a file image held in memory (the key covers the bytes
// from offset 256 on); an empty text for an image below 512 bytes.
std::string CfgxKeyOfImage(const BYTE* image, size_t size);
// 1 when the check is waived (the all-zero header key, or the "JA" waiver) or
// the computed key equals the header key exactly; 0 otherwise.
int CheckCfgxKey(CfgxFileState* state, const char* headerKey);

// What VerifyCfgxOrReinstallCabinets found.
enum class CfgxVerifyOutcome {
    kPassed,     // the key matched, was waived, or the file carries none
    kMissing,    // no CFGX file, or one too short
    kReplaced,   // the key did not match; the data folder now names extracted files
    kUnusable,   // the key did not match and no usable extraction was made
};
// Checks the CFGX file (file kind 108) and, when its key does not match,
// extracts the configuration files from the cabinet and points the file-path
// object's data folder at them. 1 when the file passed or carries no key; 0
// when it is missing or too short, and 0 after a re-extraction, made or
// failed (*outcome tells them apart).
int VerifyCfgxOrReinstallCabinets(const WCHAR* modelName, CFilePagePath* paths,
                                  CfgxVerifyOutcome* outcome = nullptr);
// Extracts the seven configuration file variants into one fresh folder: 1 and
// that folder, or 0 (nothing is pointed at; the fresh folder is removed).
int ExtractModelCabinets(const WCHAR* modelName, CFilePagePath* paths, std::u16string* folder);
// Extracts one file of the CFGX cabinet (cabinetFolder + the name in
// *wantedPath) into targetFolder as wantedName; *wantedPath becomes the
// extracted file's path. A cabinet that starts with the 5-byte tag "ZAVRO" is
// first stripped into targetFolder (once; with reuse set, a stripped copy or a
// wanted file that this extraction folder already holds is taken as it is).
// 1 with state->folder = targetFolder, or 0.
int ExtractCfgxCabinet(UserIF::CCab* state, const WCHAR* cabinetFolder, const WCHAR* modelName,
                       std::u16string* wantedPath, const WCHAR* wantedName, const WCHAR* targetFolder, int reuse);
// Makes a fresh, private folder below the model's folder of the common
// application data ("ZAVRO", the model, subFolderName; each level made when
// missing); its Windows path with a trailing backslash, or empty.
std::u16string MakeExtractionFolder(const WCHAR* modelName, const WCHAR* subFolderName);

// Context of CfgxCabinetCallback: the wanted path, and whether the wanted
// file was handed out for extraction.
struct CfgxCabinetWanted {
    WCHAR path[MAX_PATH] = {};
    int taken = 0;
};
// The file callback for SetupIterateCabinetW: extracts the one entry whose
// whole name equals the wanted file name (letter case aside), straight to the
// wanted path; skips every other entry and any later entry of the same name.
UINT CfgxCabinetCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);

// Installs the model configuration (see the file comment). 1 when the UI core
// 2 cache was written; 0 when a configuration document could not be read or a
// cache file was not written. Leaves the file-path object's configuration type
// at 23.
int InstallModelConfiguration(const WCHAR* modelName, const WCHAR* subFolder, const WCHAR* iniPath,
                              CFilePagePath* paths, const FILETIME& fileTime, UICore::CUICore2* core);
