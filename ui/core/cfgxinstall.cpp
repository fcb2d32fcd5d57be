// Installation of a printer model's configuration (see cfgxinstall.h).
#include "ui/core/cfgxinstall.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/cfgx.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/com/com.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/core/uicore2.h"

namespace fs = std::filesystem;

namespace {

// Bytes in front of the summed data. The stored key and the waiver mark are searched for in this
// part, and the sums begin right after it, so the key text does not feed into its own value.
constexpr DWORD kHeaderBytes = 256;
constexpr char kKeyMarker[] = "<ar a=";
constexpr char kWaiverMarker[] = "<as a=";
constexpr char kZeroKey[] = "00000000000000000000000000000000";
// Five bytes with no terminating zero, so sizeof gives just the length that is compared and cut
// off.
constexpr BYTE kCabinetTag[] = {'Z', 'A', 'V', 'R', 'O'};
// Extraction folders older than this are removed when a new one is made.
constexpr auto kExtractionKeep = std::chrono::hours(1);
// Shared by MakeExtractionFolder, which names its folders with it, and RemoveOldExtractions, which
// deletes by it. Folders made under an earlier prefix would no longer be cleaned up if it changed.
constexpr char kExtractionPrefix[] = "x-";

void Trace(const std::string& text) { WriteTraceLog(text.c_str(), nullptr); }

// The trace comes first and the error code is set last, so nothing the trace does can change the
// code the caller reads with GetLastError.
void Fail(DWORD error, const std::string& text) {
    Trace(text);
    SetLastError(error);
}

// The first 256 bytes as a zero-terminated text.
bool ReadHeader(CfgxFileState* state, char header[kHeaderBytes + 1]) {
    // Zeroing one byte more than is read keeps the text terminated even when ReadFile delivers
    // less. A zero byte inside the header ends the text early for the strstr searches.
    std::memset(header, 0, kHeaderBytes + 1);
    if (!state || state->file == INVALID_HANDLE_VALUE) return false;
    // Every reader of the file seeks for itself, here and in ComputeCfgxKey, so the header and key
    // functions can be called in any order on one open state.
    if (SetFilePointer(state->file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    DWORD got = 0;
    if (!ReadFile(state->file, header, kHeaderBytes, &got, nullptr)) return false;
    header[kHeaderBytes] = 0;
    return true;
}

// An empty folder stays empty, since adding a backslash would turn it into the root of the drive.
std::u16string WithBackslash(std::u16string s) {
    if (!s.empty() && s.back() != u'\\' && s.back() != u'/') s += u'\\';
    return s;
}

// A path that ends in a separator gives an empty name; ExtractCfgxCabinet tests for that before it
// uses the cabinet name.
std::u16string NameOnly(const std::u16string& path) {
    size_t at = path.find_last_of(u"\\/");
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

// Guards names that are joined into a path: a separator, a drive colon or ".." could lead out of
// the model's folder. Null and empty names are refused too.
bool OneLevel(const WCHAR* name) {
    if (!name || !*name) return false;
    std::u16string n(name);
    return n != u"." && n != u".." && n.find_first_of(u"\\/:") == std::u16string::npos;
}

// Common application data \ "ZAVRO" \ model [\ level] as a Windows path,
// without trailing backslash; empty when the model name is not one level.
std::u16string ModelFolder(const WCHAR* modelName) {
    if (!OneLevel(modelName)) return {};
    WCHAR base[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, base, CSIDL_COMMON_APPDATA, FALSE)) return {};
    return std::u16string(base) + u"\\ZAVRO\\" + modelName;
}

// A false return means the age is unknown, and the clean-up then leaves that folder alone.
bool FileTimeOf(const fs::path& p, fs::file_time_type* t) {
    std::error_code ec;
    *t = fs::last_write_time(p, ec);
    return !ec;
}

// Removes extraction folders of earlier runs that are old enough that no
// install still reads from them.
void RemoveOldExtractions(const fs::path& parent, const fs::path& keep) {
    // Errors of the iteration itself stay in ec and end the loop, while errors on a single entry
    // go to e2, so one folder that cannot be examined or removed does not stop the clean-up of the
    // rest.
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p == keep || p.filename().string().rfind(kExtractionPrefix, 0) != 0) continue;
        std::error_code e2;
        // is_directory follows links, so a link to a folder passes that test and needs the second
        // one to be skipped.
        if (!it->is_directory(e2) || it->is_symlink(e2)) continue;
        fs::file_time_type t;
        if (FileTimeOf(p, &t) && now - t > kExtractionKeep) fs::remove_all(p, e2);
    }
}

}  // namespace

// ---- The CFGX file and its check key --------------------------------------

CfgxFileState::~CfgxFileState() { CfgxFileClose(this); }

// Can be called repeatedly: the handle is reset after closing, so the destructor does no second
// close after an explicit one. Also run by CfgxFileOpen, which lets one state be used for several
// files.
void CfgxFileClose(CfgxFileState* state) {
    if (!state) return;
    if (state->file != INVALID_HANDLE_VALUE) CloseHandle(state->file);
    state->file = INVALID_HANDLE_VALUE;
    state->size = 0;
}

int CfgxFileOpen(CfgxFileState* state, const WCHAR* path) {
    if (!state || !path) return 0;
    CfgxFileClose(state);
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    // The upper limit keeps the size within a positive 32-bit value, so the cast to DWORD below
    // loses nothing.
    if (!GetFileSizeEx(h, &size) || size.QuadPart < kCfgxMinimumSize || size.QuadPart > 0x7FFFFFFF) {
        CloseHandle(h);
        // Set after CloseHandle so that the close cannot replace it. VerifyCfgxOrReinstallCabinets
        // uses this code to tell a file of unfit size from one that did not open.
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    // The state is filled in only after all checks, so a failed open leaves it closed with size 0.
    state->file = h;
    state->size = static_cast<DWORD>(size.QuadPart);
    return 1;
}

// Returns 1 as soon as the marker is found, even if fewer than 32 characters follow. Such a short
// key cannot equal a computed one, which has 32 digits. The output is an empty string on failure.
int ReadCfgxHeaderKey(CfgxFileState* state, char out[48]) {
    if (!out) return 0;
    out[0] = 0;
    char header[kHeaderBytes + 1];
    if (!ReadHeader(state, header)) return 0;
    const char* at = std::strstr(header, kKeyMarker);
    if (!at) return 0;
    // Skip the marker and the opening quote; take the 32 characters that follow
    // (as far as the zero-terminated header reaches).
    const char* key = at + std::strlen(kKeyMarker);
    // When the header ends right behind the marker there is no quote to skip, and stepping on
    // would leave the terminated text.
    if (*key) ++key;
    size_t n = strnlen(key, 32);
    std::memcpy(out, key, n);
    out[n] = 0;
    return 1;
}

int IsCfgxKeyCheckWaived(CfgxFileState* state) {
    char header[kHeaderBytes + 1];
    if (!ReadHeader(state, header)) return 0;
    const char* at = std::strstr(header, kWaiverMarker);
    if (!at) return 0;
    // The offset counts from the start of the marker, which is itself 6 characters long, so the
    // two letters stand 13 characters behind its end. The length is tested before either letter is
    // read, so a header that ends early gives 0.
    size_t off = static_cast<size_t>(at - header) + 19;
    return off + 2 <= std::strlen(header) && header[off] == 'J' && header[off + 1] == 'A' ? 1 : 0;
}

// The same sums as ComputeCfgxKey, taken from an image in memory; the two must be changed together
// or keys made by one will not match the other. An image below the minimum size gives an empty
// string.
std::string CfgxKeyOfImage(const BYTE* image, size_t size) {
    if (!image || size < kCfgxMinimumSize) return {};
    BYTE sums[16] = {};
    // Byte i is added to column (i - 256) % 16, and each sum wraps at 256. Offsets 256 and 272
    // both fall in column 0: with 0xF0 and 0x20 there the sum is 0x110, kept as 0x10, and the key
    // starts with "10".
    for (size_t i = kHeaderBytes; i < size; ++i) sums[(i - kHeaderBytes) % 16] = static_cast<BYTE>(sums[(i - kHeaderBytes) % 16] + image[i]);
    char text[33] = {};
    // Each call writes two upper-case digits and a zero, and the next call overwrites that zero.
    // The last one lands on text[32], the reason for 33 characters.
    for (int k = 0; k < 16; ++k) std::snprintf(text + 2 * k, 3, "%02X", sums[k]);
    return text;
}

int ComputeCfgxKey(CfgxFileState* state, char out[48]) {
    if (!out) return 0;
    out[0] = 0;
    if (!state || state->file == INVALID_HANDLE_VALUE || state->size < kCfgxMinimumSize) return 0;
    if (SetFilePointer(state->file, static_cast<LONG>(kHeaderBytes), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return 0;
    // The sums of the rows of 16 bytes from offset 256 to the end; a short last
    // row adds nothing for its missing bytes. Read in blocks, so a large file
    // needs no large buffer.
    BYTE sums[16] = {};
    std::vector<BYTE> block(64 * 1024);
    // Unsigned subtraction: it relies on kCfgxMinimumSize being no less than the header size, or
    // the count would wrap to a huge value.
    DWORD left = state->size - kHeaderBytes;
    size_t position = 0;
    // position runs on across blocks, so the column of a byte does not depend on the block size. A
    // read that delivers less than asked fails the whole computation, with out still empty, rather
    // than giving a key for part of the file.
    while (left > 0) {
        const DWORD want = std::min<DWORD>(left, static_cast<DWORD>(block.size()));
        DWORD got = 0;
        if (!ReadFile(state->file, block.data(), want, &got, nullptr) || got != want) return 0;
        for (DWORD i = 0; i < got; ++i, ++position) sums[position % 16] = static_cast<BYTE>(sums[position % 16] + block[i]);
        left -= got;
    }
    for (int k = 0; k < 16; ++k) std::snprintf(out + 2 * k, 3, "%02X", sums[k]);
    return 1;
}

int CheckCfgxKey(CfgxFileState* state, const char* headerKey) {
    if (!headerKey) return 0;
    if (std::strcmp(headerKey, kZeroKey) == 0 || IsCfgxKeyCheckWaived(state)) return 1;
    char computed[48];
    if (!ComputeCfgxKey(state, computed)) return 0;
    // The comparison is case-sensitive and the computed digits are upper case, so a header key in
    // lower-case hex does not match.
    return std::strcmp(computed, headerKey) == 0 ? 1 : 0;
}

// ---- Verification and cabinet extraction ------------------------------------

int VerifyCfgxOrReinstallCabinets(const WCHAR* modelName, CFilePagePath* paths, CfgxVerifyOutcome* outcome) {
    // Returns 1 only for kPassed. After a successful extraction the result is still 0, but paths
    // points to the new folder and the outcome is kReplaced, so a caller has to look at the
    // outcome and not just the return value. Every return before the key test leaves kMissing.
    CfgxVerifyOutcome dummy;
    if (!outcome) outcome = &dummy;
    *outcome = CfgxVerifyOutcome::kMissing;
    if (!paths) return 0;
    WCHAR path[MAX_PATH] = {};
    if (!paths->GetFilePath(108, path, MAX_PATH, 1, 1)) return 0;
    CfgxFileState file;
    if (!CfgxFileOpen(&file, path)) {
        Fail(GetLastError() == ERROR_INVALID_DATA ? ERROR_INVALID_DATA : ERROR_FILE_NOT_FOUND,
             "CfgxInstall: CFGX file missing or too short: " + zv::ToUtf8(path));
        return 0;
    }
    char header[48];
    if (!ReadCfgxHeaderKey(&file, header) || CheckCfgxKey(&file, header)) {
        *outcome = CfgxVerifyOutcome::kPassed;
        return 1;
    }
    CfgxFileClose(&file);
    Trace("CfgxInstall: check key of the CFGX file does not match: " + zv::ToUtf8(path));
    std::u16string folder;
    if (ExtractModelCabinets(modelName, paths, &folder)) {
        paths->SetDataFolder(folder.c_str());
        *outcome = CfgxVerifyOutcome::kReplaced;
    } else {
        // Some failures in the extraction return without setting an error, so a code of 0 is
        // replaced to keep the caller from reading success.
        DWORD e = GetLastError();
        Fail(e ? e : ERROR_INVALID_DATA, "CfgxInstall: no usable configuration in the cabinet");
        *outcome = CfgxVerifyOutcome::kUnusable;
    }
    return 0;
}

// Returns a Windows path with a trailing backslash, or an empty string on failure. Each call makes
// a folder of its own, so two installs of the same model running at once do not write over each
// other's files.
std::u16string MakeExtractionFolder(const WCHAR* modelName, const WCHAR* subFolderName) {
    std::u16string model = ModelFolder(modelName);
    if (model.empty() || !OneLevel(subFolderName)) return {};
    // The shared levels (ZAVRO, model, CFGXCAB) are made when missing.
    std::u16string parent = model + u"\\" + subFolderName;
    fs::path host = zv::MapPath(std::u16string_view(parent));
    if (host.empty() || !zv::CreateDirectories(host, 0775)) return {};
    // mkdtemp needs the six X at the very end of the pattern and writes the chosen letters over
    // them, hence the writable, zero-terminated copy in buf.
    std::string pattern = (host / (std::string(kExtractionPrefix) + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return {};  // mode 0700: this process only
    fs::path made(buf.data());
    // Runs after the new folder exists and passes it as the one to keep.
    RemoveOldExtractions(host, made);
    return parent + u"\\" + zv::ToU16(made.filename().string()) + u"\\";
}

// Called by SetupIterateCabinetW for each file in the cabinet. The part of wanted->path behind the
// last backslash is the name to look for, ignoring case, and the whole path is where the file is
// put. Only the first match is taken; the others are skipped.
UINT CfgxCabinetCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
    auto* wanted = static_cast<CfgxCabinetWanted*>(context);
    if (!wanted) return 0;
    std::u16string path(wanted->path);
    size_t slash = path.find_last_of(u'\\');
    if (slash == std::u16string::npos) return 0;
    if (notification != SPFILENOTIFY_FILEINCABINET) return 0;
    auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_W*>(param1);
    if (!info || !info->NameInCabinet) return FILEOP_SKIP;
    std::u16string_view name(path.c_str() + slash + 1);
    if (wanted->taken || !zv::EqualsNoCase(name, std::u16string_view(info->NameInCabinet))) return FILEOP_SKIP;
    // The limit leaves room for the terminating zero, which the memset below supplies because
    // memcpy copies only the characters.
    if (path.size() >= MAX_PATH) return FILEOP_SKIP;
    std::memset(info->FullTargetName, 0, sizeof(info->FullTargetName));
    std::memcpy(info->FullTargetName, path.c_str(), path.size() * sizeof(WCHAR));
    wanted->taken = 1;
    return FILEOP_DOIT;
}

// wantedPath goes in as the cabinet's path, of which only the name is used, and comes out as the
// target path of the wanted file, even if the extraction then fails. state->folder is the sign of
// success: it is cleared at the start and set just before a return of 1. With reuse set, a
// stripped cabinet or wanted file already in the target folder is kept as it is.
int ExtractCfgxCabinet(UserIF::CCab* state, const WCHAR* cabinetFolder, const WCHAR* modelName,
                       std::u16string* wantedPath, const WCHAR* wantedName, const WCHAR* targetFolder, int reuse) {
    (void)modelName;
    if (!state || !cabinetFolder || !wantedPath || !wantedName || !targetFolder || !*targetFolder) return 0;
    state->folder.clear();
    if (!OneLevel(wantedName)) return 0;
    const std::u16string target = WithBackslash(targetFolder);
    fs::path targetHost = zv::MapPath(std::u16string_view(target));
    std::error_code ec;
    if (targetHost.empty() || !fs::is_directory(targetHost, ec)) {
        Fail(ERROR_PATH_NOT_FOUND, "CfgxInstall: no extraction folder");
        return 0;
    }
    const std::u16string cabName = NameOnly(*wantedPath);
    const std::u16string source = WithBackslash(cabinetFolder) + cabName;
    fs::path sourceHost = zv::MapPath(std::u16string_view(source));
    if (cabName.empty() || sourceHost.empty() || !fs::is_regular_file(sourceHost, ec)) {
        Fail(ERROR_FILE_NOT_FOUND, "CfgxInstall: cabinet missing: " + zv::ToUtf8(source));
        return 0;
    }
    // A tagged cabinet is stripped into the extraction folder; an untagged one
    // is read where it lies.
    fs::path cabinet = sourceHost;
    BYTE tag[sizeof(kCabinetTag)] = {};
    {
        FILE* f = std::fopen(sourceHost.c_str(), "rb");
        if (!f) {
            Fail(ERROR_FILE_NOT_FOUND, "CfgxInstall: cabinet cannot be read: " + zv::ToUtf8(source));
            return 0;
        }
        size_t got = std::fread(tag, 1, sizeof(tag), f);
        std::fclose(f);
        // A file shorter than the tag counts as untagged and is left for SetupIterateCabinetW to
        // judge. A tagged file of 1005 bytes becomes a cabinet of 1000 bytes under the same name
        // in the target folder.
        if (got == sizeof(tag) && std::memcmp(tag, kCabinetTag, sizeof(tag)) == 0) {
            cabinet = targetHost / zv::ToUtf8(cabName);
            if (!(reuse && fs::is_regular_file(cabinet, ec))) {
                auto bytes = zv::ReadWholeFile(sourceHost);
                if (!bytes || bytes->size() < sizeof(kCabinetTag) ||
                    !zv::ReplaceFileAtomic(cabinet, std::string_view(*bytes).substr(sizeof(kCabinetTag)), 0600)) {
                    // Nothing may stay under this name after a failure, because a later call with
                    // reuse set would take it for a finished cabinet.
                    fs::remove(cabinet, ec);
                    Fail(ERROR_WRITE_FAULT, "CfgxInstall: cannot strip the cabinet " + zv::ToUtf8(source));
                    return 0;
                }
            }
        }
    }
    const std::u16string wanted = target + wantedName;
    *wantedPath = wanted;
    fs::path wantedHost = zv::MapPath(std::u16string_view(wanted));
    if (reuse && fs::is_regular_file(wantedHost, ec)) {
        state->folder = target;
        return 1;
    }
    CfgxCabinetWanted context;
    if (wanted.size() >= MAX_PATH) return 0;
    std::memcpy(context.path, wanted.c_str(), wanted.size() * sizeof(WCHAR));
    std::u16string cabinetWin = zv::ToWindowsPath(cabinet);
    if (!SetupIterateCabinetW(cabinetWin.c_str(), 0, CfgxCabinetCallback, &context)) {
        DWORD e = GetLastError();
        Fail(e ? e : ERROR_INVALID_DATA, "CfgxInstall: cabinet cannot be read: " + zv::ToUtf8(source));
        return 0;
    }
    // taken only says that the callback asked for the file; the look at the disk confirms that it
    // was really written.
    if (!context.taken || !fs::is_regular_file(wantedHost, ec)) {
        Fail(ERROR_FILE_NOT_FOUND, "CfgxInstall: the cabinet holds no " + zv::ToUtf8(wantedName));
        return 0;
    }
    state->folder = target;
    return 1;
}

// Takes one configuration file per variant letter out of the same cabinet into one new folder. It
// is all or nothing: if one variant fails, the folder is removed and *folder is left unchanged.
int ExtractModelCabinets(const WCHAR* modelName, CFilePagePath* paths, std::u16string* folder) {
    if (!paths || !folder) return 0;
    WCHAR cabFolder[MAX_PATH] = {}, configName[MAX_PATH] = {}, cabName[MAX_PATH] = {};
    if (!paths->GetFolder(15, cabFolder, MAX_PATH) || !paths->GetFilePath(1, configName, MAX_PATH, 0, 0) ||
        !paths->GetFilePath(15, cabName, MAX_PATH, 0, 0)) {
        Fail(ERROR_FILE_NOT_FOUND, "CfgxInstall: the INI names no configuration file or cabinet");
        return 0;
    }
    std::u16string lettered = NameOnly(configName);
    // The variant letter replaces the eighth character, index 7, so a shorter name has no place
    // for it. With the letter B, "CONFIG0A.XML" becomes "CONFIG0B.XML".
    if (lettered.size() < 8) {
        Fail(ERROR_INVALID_DATA, "CfgxInstall: configuration file name too short for variants");
        return 0;
    }
    std::u16string target = MakeExtractionFolder(modelName, kCfgxCabFolderName);
    if (target.empty()) {
        Fail(ERROR_PATH_NOT_FOUND, "CfgxInstall: cannot make an extraction folder");
        return 0;
    }
    UserIF::CCab cab;
    for (const char16_t* c = kCfgxVariantLetters; *c; ++c) {
        lettered[7] = *c;
        // Set anew in each pass, because the call below overwrites it with the target path. Reuse
        // is on, so the first pass strips a tagged cabinet and the later ones read that copy.
        std::u16string wanted = NameOnly(cabName);
        if (!ExtractCfgxCabinet(&cab, cabFolder, modelName, &wanted, lettered.c_str(), target.c_str(), 1)) {
            // Saved around the removal, which may change the last error before the caller sees it.
            DWORD e = GetLastError();
            std::error_code ec;
            fs::remove_all(zv::MapPath(std::u16string_view(target)), ec);
            SetLastError(e);
            return 0;
        }
    }
    *folder = cab.folder;
    return 1;
}

// ---- Install ----------------------------------------------------------------

namespace {

// The model's CFGXBIN folder (host path) for a sub-folder or none.
fs::path CfgxBinFolder(const WCHAR* modelName, const WCHAR* subFolder) {
    std::u16string model = ModelFolder(modelName);
    if (model.empty()) return {};
    // Must stay the same layout that CDataFile builds for its files, or the checks after writing
    // would look in the wrong folder.
    std::u16string p = model + u"\\CFGXBIN";
    if (subFolder && *subFolder) {
        if (!OneLevel(subFolder)) return {};
        p += u"\\";
        p += subFolder;
    }
    return zv::MapPath(std::u16string_view(p));
}

// True when the file holds exactly the bytes, or is absent when there are none.
bool FileHolds(const fs::path& file, const std::vector<BYTE>& bytes) {
    std::error_code ec;
    if (bytes.empty()) return !fs::exists(file, ec);
    // The limit is one above the expected size so that a longer file cannot pass for an equal one:
    // with 100 bytes expected, a cut-off read would give 101 and fail the size test.
    auto got = zv::ReadWholeFile(file, bytes.size() + 1);
    return got && got->size() == bytes.size() && std::memcmp(got->data(), bytes.data(), bytes.size()) == 0;
}

// Takes over the block and frees it, so the caller must not use it again. The handle is used
// directly as a pointer, which holds for fixed global memory. A null block gives an empty image,
// which FileHolds reads as "no such file".
std::vector<BYTE> Image(HGLOBAL block) {
    std::vector<BYTE> out;
    if (block) {
        const BYTE* p = static_cast<const BYTE*>(block);
        out.assign(p, p + GlobalSize(block));
        GlobalFree(block);
    }
    return out;
}

// The image each table file must hold after a write of the tables.
std::vector<BYTE> ExpectedTable(CfgxDocuments* docs, int index) {
    // An index without a case gives an empty image, so a new table needs a case here; without one
    // TablesWritten would expect its file to be absent.
    switch (index) {
        case kCfgxFontSkl: return Image(CfgxReadFontSklTable(docs));
        case kCfgxPaperDest: return Image(CfgxReadPaperDestTable(docs));
        case kCfgxPaperSource: return Image(CfgxReadPaperSourceTable(docs));
        case kCfgxPaperKind: return Image(CfgxReadPaperKindTable(docs));
        case kCfgxPaperKindTbl: return Image(CfgxReadPaperKindTblTable(docs));
        case kCfgxPrtMemory: return Image(CfgxReadPrtMemoryTable(docs));
        case kCfgxPpi4mm: return Image(CfgxReadPaperSizeTable(docs, TRUE));
        case kCfgxPpi5mm: return Image(CfgxReadPaperSizeTable(docs, FALSE));
        case kCfgxPaperOri: return Image(CfgxReadPaperOriTable(docs));
        case kCfgxCmdLevel: return Image(CfgxReadCmdLevelTable(docs));
        case kCfgxSystemHeapSize: return Image(CfgxReadSystemHeapSize(docs));
        case kCfgxFreePaperSize: {
            DWORD mn = 0, mx = 0;
            if (!CfgxReadFreePaperSize(docs, &mn, &mx)) return {};
            // Both values are stored as low word then high word, low byte first, whatever the byte
            // order of the machine. A minimum of 0x00010203 gives the bytes 03 02 01 00, followed
            // by the four of the maximum.
            const WORD w[4] = {static_cast<WORD>(mn), static_cast<WORD>(mn >> 16), static_cast<WORD>(mx),
                               static_cast<WORD>(mx >> 16)};
            std::vector<BYTE> out(8);
            for (int i = 0; i < 4; ++i) {
                out[2 * i] = static_cast<BYTE>(w[i]);
                out[2 * i + 1] = static_cast<BYTE>(w[i] >> 8);
            }
            return out;
        }
        default: return {};
    }
}

// True when every table file holds what the documents give.
bool TablesWritten(CfgxDocuments* docs, const fs::path& folder) {
    // The expected images are read from the documents again, so this has to run before
    // ReleaseCfgxDocuments. It stops at the first file that differs, and only that one is traced.
    for (int i = 0; i < kCfgxTableCount; ++i) {
        if (!FileHolds(folder / CfgxTableFileName(i), ExpectedTable(docs, i))) {
            Trace(std::string("CfgxInstall: table not written: ") + CfgxTableFileName(i));
            return false;
        }
    }
    return true;
}

// True when every cache file holds its table's image.
bool CacheWritten(UICore::CUICore2* core, const fs::path& folder) {
    // Only tables in this list are checked; one that SaveCache writes but that is missing here
    // could fail unnoticed.
    UICore::ICFXClassInfo* tables[] = {&core->subsetFunctions, &core->subsetAttributes, &core->functions,
                                       &core->attributes,      &core->hideRules,        &core->disableRules,
                                       &core->recommendations, &core->prohibitions,     &core->priorities,
                                       &core->strings,         &core->model};
    for (UICore::ICFXClassInfo* t : tables) {
        std::string name = zv::ToUtf8(std::u16string(t->GetTagName()) + u".bin");
        if (!FileHolds(folder / name, t->SaveBinary())) {
            Trace("CfgxInstall: cache file not written: " + name);
            return false;
        }
    }
    return true;
}

// The general-data document is named by the INI (not "None").
bool GeneralDataNamed(const WCHAR* iniPath) {
    WCHAR value[MAX_PATH] = {};
    // "None" is also the default, so a missing entry counts as not named. The comparison is
    // case-sensitive.
    GetPrivateProfileStringW(kDriverIniSection, u"CFGX_GD", u"None", value, MAX_PATH, iniPath);
    return std::u16string_view(value) != u"None";
}

}  // namespace

// Returns 0 if a document or the cache fails, but 1 even if the tables are incomplete; then the
// last error is ERROR_WRITE_FAULT and no FileTime is stored. Past the argument check every return
// leaves paths at type 23, so a new early exit after the switch to 21 must set it back.
int InstallModelConfiguration(const WCHAR* modelName, const WCHAR* subFolder, const WCHAR* iniPath,
                              CFilePagePath* paths, const FILETIME& fileTime, UICore::CUICore2* core) {
    if (!modelName || !paths || !core || !iniPath) return 0;
    if (subFolder && !*subFolder) subFolder = nullptr;
    Trace("CfgxInstall::InstallModelConfiguration START");
    WCHAR path[MAX_PATH] = {};

    // 1. The subset of functions, from the type 23 document.
    std::vector<DWORD> subset;
    {
        // A core of its own for the type 23 document, so that only the function numbers reach the
        // caller's core and nothing else of that document.
        UICore::CUICore2 probe;
        paths->SetConfigType(23);
        const std::vector<DWORD> none;
        if (!paths->GetFilePath(1, path, MAX_PATH, 1, 1) || !probe.LoadXml(path, &none, 0)) {
            Fail(ERROR_INVALID_DATA, "CfgxInstall: configuration document cannot be read: " + zv::ToUtf8(path));
            return 0;
        }
        probe.GetFunctionIds(subset);
    }
    // 2. The full configuration with that subset, 3. the strings. A document
    // that does not load ends the install before anything is written.
    paths->SetConfigType(21);
    if (!paths->GetFilePath(1, path, MAX_PATH, 1, 1) || !core->LoadXml(path, &subset, 0)) {
        paths->SetConfigType(23);
        Fail(ERROR_INVALID_DATA, "CfgxInstall: configuration document cannot be read: " + zv::ToUtf8(path));
        return 0;
    }
    // Strings are optional: without a path the step is skipped, but a document that is there and
    // does not load ends the install.
    if (paths->GetFilePath(9, path, MAX_PATH, 1, 1) && !core->LoadStrings(path)) {
        paths->SetConfigType(23);
        Fail(ERROR_INVALID_DATA, "CfgxInstall: string document cannot be read: " + zv::ToUtf8(path));
        return 0;
    }
    // 4. The cache files.
    const fs::path binFolder = CfgxBinFolder(modelName, subFolder);
    // The order matters: the files are compared with the tables in memory only after SaveCache has
    // written them.
    if (binFolder.empty() || !core->SaveCache(modelName, subFolder) || !CacheWritten(core, binFolder)) {
        paths->SetConfigType(23);
        Fail(ERROR_WRITE_FAULT, "CfgxInstall: cache files not written");
        return 0;
    }
    // 5. The twelve tables.
    bool complete = true;
    {
        CfgxDocuments docs;
        docs.defaultLanguage = 1033;
        // Every successful CoInitialize, S_FALSE included, has to be balanced by a CoUninitialize,
        // so the flag records whether one is owed.
        if (SUCCEEDED(CoInitialize(nullptr))) docs.comInitialised = TRUE;
        // When the load fails and the INI names no general-data document, the install still counts
        // as complete, since there are no tables to expect.
        if (LoadCfgxDocuments(&docs, iniPath, modelName, subFolder)) {
            CfgxWriteBinTables(&docs);
            complete = TablesWritten(&docs, binFolder);
        } else if (GeneralDataNamed(iniPath)) {
            Trace("CfgxInstall: general-data document cannot be read");
            complete = false;
        }
        ReleaseCfgxDocuments(&docs);
    }
    // 6. "FileTime", only for a complete install: otherwise the next open
    // tries again.
    if (complete) {
        BYTE stamp[8];
        // The low half goes in bytes 0 to 3 and the high half in bytes 4 to 7, the order of the
        // FILETIME structure itself.
        std::memcpy(stamp, &fileTime.dwLowDateTime, 4);
        std::memcpy(stamp + 4, &fileTime.dwHighDateTime, 4);
        DDI::CIFAUDF settings;
        // A stamp that cannot be stored is only traced; the files are already in place and the
        // function still returns 1.
        if (!settings.WriteCfgxBinFileTime(modelName, subFolder, stamp)) Trace("CfgxInstall: FileTime not stored");
    } else {
        SetLastError(ERROR_WRITE_FAULT);
    }
    paths->SetConfigType(23);
    Trace("CfgxInstall::InstallModelConfiguration END");
    return 1;
}
