// UIProc::COstrel: the status utility's launcher.
#include "ui/ddi/ostrel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/sync/process.h"
#include "ui/core/inireader.h"
#include "ui/ddi/dllmodule.h"

namespace UIProc {

namespace {

using GetInfoWFn = BOOL (*)(LPCWSTR printer, DWORD zero, DWORD version, BYTE* block, DWORD size, DWORD* needed);
using GetInfoAFn = BOOL (*)(LPCSTR printer, DWORD zero, DWORD version, BYTE* block, DWORD size, DWORD* needed);

// The window state asked of the utility's first window (shown normally).
constexpr WORD kShowWindow = 5;

// The block fields that hold pointers, as PointersInside checks them. kJobSupported and kFlags are
// plain numbers and must stay out; a new pointer field has to be added here to be checked at load.
constexpr size_t kPointerFields[] = {COstrel::kProgramDialog, COstrel::kProgramFunctions, COstrel::kProgramJob,
                                     COstrel::kBidiLibrary, COstrel::kFolder};

// Copies the bytes instead of casting the address, so the offset needs no alignment. The caller
// must make sure that at + 8 lies within the block.
uint64_t ReadU64(const std::vector<BYTE>& b, size_t at) {
    uint64_t v = 0;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// Does no range check: callers read only from a held block, whose minimum of 76 bytes just covers
// the last word, at 72 to 75.
uint32_t ReadU32(const std::vector<BYTE>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

std::u16string Given(const WCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// Asks a library's export for its block: the size, then the block itself.
template <typename Fn, typename Name>
bool AskBlock(Fn fn, const Name& printer, DWORD version, std::vector<BYTE>& block) {
    try {
        DWORD needed = 0;
        // The result of this first call is ignored; only the size it reports counts. The limits
        // below are applied before memory is allocated for it.
        fn(printer, 0, version, nullptr, 0, &needed);
        if (needed < COstrel::kMinimumBlock || needed > COstrel::kMaximumBlock) return false;
        block.assign(needed, 0);
        DWORD again = 0;
        if (fn(printer, 0, version, block.data(), needed, &again) != 1) return false;
    } catch (...) {
        return false;  // a library that throws answers nothing
    }
    return true;
}

// Writes the bytes into the file just made by GetTempFileNameW: no link is
// followed, and the file's mode (owner-only) stays as it was made.
bool WriteNewFile(const std::u16string& name, const std::string& bytes) {
    const std::filesystem::path host = zv::MapPath(std::u16string_view(name));
    if (host.empty()) return false;
    // Without O_CREAT the open fails if the file has vanished, so this never makes a file with
    // other permissions.
    const int fd = ::open(host.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && zv::WriteFault(host, bytes.size()) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write stopped by a signal is repeated from the same place. A short write moves done
        // forward, and a result of 0 counts as failure, which also keeps the loop from running
        // forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    // Closing can report a late write error, so it counts towards the result too.
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

int COstrel::Initialize(const WCHAR* printerName, const WCHAR* driverName, const WCHAR* portName,
                        const WCHAR* dataFile) {
    // The old block goes before the arguments are checked, so a failed call leaves Available()
    // false. An empty printer name is accepted, but a null one is not.
    block_.clear();
    kind_ = 0;
    if (printerName == nullptr || dataFile == nullptr || *dataFile == 0) return 0;
    printerName_ = printerName;
    driverName_ = Given(driverName);
    portName_ = Given(portName);
    dataFile_ = dataFile;
    return LoadInformation();
}

int COstrel::LoadInformation() {
    block_.clear();
    kind_ = 0;
    if (dataFile_.empty()) return 0;
    CFilePagePath paths;
    // With a printer name the INI is bound to that printer; without one the data file is used
    // directly. ModelName makes the same choice.
    if (!printerName_.empty()) paths.BindPrinter(printerName_.c_str(), dataFile_.c_str());
    else paths.SetIniFile(dataFile_.c_str());
    std::u16string path;
    if (!ModulePathFromIni(paths, 102, path) || path.size() > MAX_PATH) return 0;
    HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr) return 0;
    std::vector<BYTE> block;
    int kind = 0;
    // The ANSI export is tried only when the wide one does not exist. A wide export that fails to
    // answer ends in kind 0, with no second attempt.
    if (auto wide = reinterpret_cast<GetInfoWFn>(GetProcAddress(library, "QSM_GetInfoW"))) {
        if (AskBlock(wide, printerName_.c_str(), 4, block)) kind = 4;
    } else if (auto ansi = reinterpret_cast<GetInfoAFn>(GetProcAddress(library, "QSM_GetInfo"))) {
        const std::string name = zv::U16ToMb(printerName_);
        if (AskBlock(ansi, name.c_str(), 3, block)) kind = 3;
    }
    // The block stays; its texts are checked against it below.
    FreeLibrary(library);
    if (kind == 0) return 0;
    // The block is moved, not copied: it holds absolute addresses into its own buffer, and a move
    // keeps that buffer in place. A copy would leave every pointer outside the new block.
    return AdoptInformation(std::move(block), kind);
}

int COstrel::AdoptInformation(std::vector<BYTE> block, int kind) {
    block_.clear();
    kind_ = 0;
    if ((kind != 3 && kind != 4) || block.size() < kMinimumBlock || block.size() > kMaximumBlock) return 0;
    // PointersInside reads block_ and kind_, so both are set first and taken back if the check
    // fails.
    block_ = std::move(block);
    kind_ = kind;
    if (!PointersInside()) {
        block_.clear();
        kind_ = 0;
        return 0;
    }
    return 1;
}

bool COstrel::PointersInside() const {
    for (size_t field : kPointerFields) {
        std::u16string text;
        // A null pointer is allowed at load, so a library may leave a program out. Text refuses
        // null later, so only the requests that need that field fail.
        if (ReadU64(block_, field) != 0 && !Text(field, text)) return false;
    }
    return true;
}

bool COstrel::Text(size_t offset, std::u16string& out) const {
    if (kind_ == 0 || offset + 8 > block_.size()) return false;
    const uint64_t pointer = ReadU64(block_, offset);
    const uint64_t base = reinterpret_cast<uintptr_t>(block_.data());
    // Turns the absolute address into an offset only after the range check. With a base of 0x1000
    // and a block of 100 bytes, pointer 0x1050 gives start 80, while 0x1064 is already outside.
    if (pointer < base || pointer >= base + block_.size()) return false;
    const size_t start = size_t(pointer - base);
    if (kind_ == 4) {
        std::u16string text;
        // Stops when fewer than two bytes remain, so a text without a terminator gives false and
        // out stays unchanged.
        for (size_t at = start; at + 2 <= block_.size(); at += 2) {
            char16_t c = 0;
            std::memcpy(&c, block_.data() + at, 2);
            if (c == 0) {
                out = std::move(text);
                return true;
            }
            text += c;
        }
        return false;
    }
    const void* end = std::memchr(block_.data() + start, 0, block_.size() - start);
    if (end == nullptr) return false;
    const size_t length = size_t(static_cast<const BYTE*>(end) - (block_.data() + start));
    out = zv::MbToU16(std::string_view(reinterpret_cast<const char*>(block_.data() + start), length));
    return true;
}

int COstrel::GetProgramPath(int request, std::u16string& out) const {
    size_t field = 0;
    switch (request) {
        case 0: case 2: field = kProgramDialog; break;
        case 1: case 4: field = kProgramFunctions; break;
        case 3: field = kProgramJob; break;
        default: return 0;
    }
    std::u16string folder, program;
    // Both texts must be present; otherwise out is left as it was. The backslash is added even if
    // the folder already ends with one.
    if (!Text(kFolder, folder) || !Text(field, program)) return 0;
    out = folder + u"\\" + program;
    return 1;
}

int COstrel::GetBidiLibraryPath(std::string& out) const {
    std::u16string text;
    // A held block may still have a null pointer here, and that gives 0 as well.
    if (!Text(kBidiLibrary, text)) return 0;
    out = zv::U16ToMb(text);
    return 1;
}

std::u16string COstrel::CleanValue(const std::u16string& value) {
    std::u16string out = value;
    // Each character is replaced one for one, so the length stays the same: a"b becomes a b.
    for (char16_t& c : out)
        if (c == u'"' || c == u'\r' || c == u'\n') c = u' ';
    return out;
}

std::u16string COstrel::CutDocumentName(const std::u16string& document) {
    std::string ansi = zv::U16ToMb(document);
    if (ansi.size() > kDocumentBytes) {
        // Character by character, so that the cut never splits one.
        std::string kept;
        // Converts one whole character at a time, taking a surrogate pair as two units. If 258
        // bytes are kept and the next character needs 2, the total of 260 exceeds 259 and the text
        // ends at 258.
        for (size_t i = 0; i < document.size();) {
            size_t n = 1;
            if (document[i] >= 0xD800 && document[i] < 0xDC00 && i + 1 < document.size()) n = 2;
            const std::string bytes = zv::U16ToMb(std::u16string_view(document).substr(i, n));
            if (kept.size() + bytes.size() > kDocumentBytes) break;
            kept += bytes;
            i += n;
        }
        ansi = std::move(kept);
    }
    // Even a short name makes the trip through the ANSI code page, so characters it cannot hold
    // may come back changed.
    return zv::MbToU16(ansi);
}

std::u16string COstrel::ModelName() const {
    CFilePagePath paths;
    if (!printerName_.empty()) paths.BindPrinter(printerName_.c_str(), dataFile_.c_str());
    else paths.SetIniFile(dataFile_.c_str());
    CNamePageAnswer ini(&paths);
    WCHAR model[MAX_PATH + 1] = {};
    // Without an answer the name is empty, and ParameterText still writes the /M line with empty
    // quotes.
    if (!ini.GetAnswer(kIniModelName, model, MAX_PATH + 1)) return {};
    return model;
}

std::string COstrel::ParameterText(int request, const WCHAR* host, const WCHAR* user, const WCHAR* document,
                                   const WCHAR* jobId, const WCHAR* time) const {
    std::u16string text;
    auto value = [&](const char16_t* key, const std::u16string& v) {
        text += key;
        text += u" \"";
        text += CleanValue(v);
        text += u"\"\n";
    };
    auto flag = [&](const char16_t* key) {
        text += key;
        text += u'\n';
    };
    value(u"/P", printerName_);
    value(u"/D", driverName_);
    // Online ordering is the one request written without a port line.
    if (request != 4) value(u"/O", portName_);
    value(u"/M", ModelName());
    switch (request) {
        case 0: flag(u"/DLG"); break;
        case 1: flag(u"/E"); break;
        case 3:
            flag(u"/BE");
            value(u"/BH", Given(host));
            value(u"/BU", Given(user));
            value(u"/BD", CutDocumentName(Given(document)));
            value(u"/BI", Given(jobId));
            value(u"/BTM", Given(time));
            flag(u"/MON");
            break;
        case 4: flag(u"/COU"); break;
        default: break;
    }
    // The kind is tested first, so the flags word is never read when no block is held.
    if (kind_ == 4 && (ReadU32(block_, kFlags) & 1) != 0) {
        // Byte order mark FF FE, then each unit with its low byte first: "A" (0x0041) becomes 41
        // 00.
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        }
        return bytes;
    }
    return zv::U16ToMb(text);
}

int COstrel::WriteParameterFile(int request, const WCHAR* host, const WCHAR* user, const WCHAR* document,
                                const WCHAR* jobId, const WCHAR* time, std::u16string& fileName) {
    if (request < 0 || request > 4 || request == 2 || !Available()) return 0;
    WCHAR folder[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // A length of MAX_PATH or more means that the folder did not fit in the buffer.
    if (length == 0 || length >= MAX_PATH) return 0;
    WCHAR name[MAX_PATH] = {};
    if (GetTempFileNameW(folder, u"ZVA", 0, name) == 0) return 0;
    if (!WriteNewFile(name, ParameterText(request, host, user, document, jobId, time))) {
        DeleteFileW(name);
        return 0;
    }
    fileName = name;
    return 1;
}

std::vector<std::u16string> COstrel::Arguments(int request, const std::u16string& printerName,
                                               const std::u16string& parameterFile) {
    if (request == 2) return {u"/P", printerName, u"/V"};
    return {u"/F", parameterFile};
}

int COstrel::Execute(int request, const WCHAR* host, const WCHAR* user, const WCHAR* document, const WCHAR* jobId,
                     const WCHAR* time) {
    if (!Available() || request < 0 || request > 4) return 0;
    // Available() was checked above, so the block is long enough for this read. A job is refused
    // unless the library offers it.
    if (request == 3 && ReadU32(block_, kJobSupported) != 1) return 0;
    std::u16string program, quoted;
    // The quoted form is not used further; the call is here to refuse a program path that cannot
    // be quoted.
    if (!GetProgramPath(request, program) || !zv::QuoteProgramName(program, quoted)) return 0;
    std::u16string parameterFile;
    if (request != 2 && !WriteParameterFile(request, host, user, document, jobId, time, parameterFile)) return 0;
    std::u16string line;
    zv::BuildCommandLine(program, Arguments(request, printerName_, parameterFile), line);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = kShowWindow;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to its command line, hence the writable buffer of line.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        // The name is empty for request 2, which has no parameter file to remove.
        if (!parameterFile.empty()) DeleteFileW(parameterFile.c_str());
        return 0;
    }
    // Closing the handles does not end the program; it only gives up the means to wait for it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 1;
}

}  // namespace UIProc
