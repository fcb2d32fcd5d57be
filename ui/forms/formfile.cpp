#include "ui/forms/formfile.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "ui/forms/formnames.h"

namespace Forms {
namespace {

// One form file opened with read sharing; reads and writes transfer all of
// their bytes at their own offsets or fail.
class FormFile {
public:
    FormFile(LPCWSTR folder, LPCWSTR file, bool write) {
        WCHAR path[kMaxPath] = {};
        if (!folder || !file) return;
        size_t n = 0;
        while (n < kMaxPath - 1 && folder[n]) path[n] = folder[n], ++n;
        if (folder[n] || !AppendPathComponent(path, file)) {
            tooLong_ = true;
            return;
        }
        h_ = CreateFileW(path, write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~FormFile() {
        if (open()) CloseHandle(h_);
    }
    FormFile(const FormFile&) = delete;
    FormFile& operator=(const FormFile&) = delete;

    bool tooLong() const { return tooLong_; }
    bool open() const { return h_ && h_ != INVALID_HANDLE_VALUE; }
    // Bytes actually read (0 on a failure).
    DWORD readSome(size_t offset, void* buf, size_t n) {
        if (!open() || SetFilePointer(h_, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return 0;
        DWORD got = 0;
        if (!ReadFile(h_, buf, static_cast<DWORD>(n), &got, nullptr)) return 0;
        return got;
    }
    bool read(size_t offset, void* buf, size_t n) { return readSome(offset, buf, n) == n; }
    bool write(size_t offset, const void* buf, size_t n) {
        if (!open() || SetFilePointer(h_, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return false;
        DWORD put = 0;
        return WriteFile(h_, buf, static_cast<DWORD>(n), &put, nullptr) && put == n;
    }
    uint64_t size() {
        DWORD high = 0;
        SetLastError(0);
        const DWORD low = open() ? GetFileSize(h_, &high) : INVALID_FILE_SIZE;
        if (low == INVALID_FILE_SIZE && GetLastError() != 0) return 0;
        return (static_cast<uint64_t>(high) << 32) | low;
    }

private:
    HANDLE h_ = nullptr;
    bool tooLong_ = false;
};

bool IsFormHeaderLength(DWORD length) { return length == kHeaderOnly || length >= kHeaderExtended; }

// The header of a form: its 285 bytes read, its length one of a form and the
// form data starting within the file.
bool ReadHeader(FormFile& f, uint8_t* header) {
    if (!f.read(0, header, kHeaderBytes)) return false;
    const DWORD length = zv::le::get32(header, 0);
    return IsFormHeaderLength(length) && length <= f.size();
}

// A text field up to its terminator, at most max units.
template <typename C>
size_t FieldLength(const C* field, size_t max) {
    size_t n = 0;
    while (n < max && field[n]) ++n;
    return n;
}

void CopyWide(WCHAR* dst, size_t capacity, const uint8_t* src, size_t maxUnits) {
    size_t n = 0;
    for (; n < maxUnits && n + 1 < capacity; ++n) {
        const WCHAR c = static_cast<WCHAR>(zv::le::get16(src, 2 * n));
        if (!c) break;
        dst[n] = c;
    }
    dst[n] = 0;
}

}  // namespace

namespace {

// Whether a form of this header may be listed from this file: a form named
// "C" only from its own file, C.ZFP.
bool ListableHeader(LPCWSTR file, const uint8_t* header) {
    const char* name = reinterpret_cast<const char*>(header + kNameOffset);
    if (!(name[0] == 'C' && name[1] == 0)) return true;
    static constexpr char16_t kC[] = u"C.ZFP";
    for (size_t i = 0; i < 6; ++i) {
        WCHAR c = file[i];
        if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - 32);
        if (c != kC[i]) return false;
    }
    return true;
}

// The entry of a form file whose first got bytes (up to a header and its
// attribute block) were read into header.
int EntryFromHeader(FormFile& f, LPCWSTR file, const uint8_t* header, DWORD got, FormFileEntry* entry, int colour,
                    int resolutionLimit, bool nameRequired) {
    if (got != kHeaderBytes + kAttrBytes) return kEntrySkip;  // shorter than a header: no form
    const DWORD length = zv::le::get32(header, 0);
    const uint8_t* attr = header + kAttrOffset;
    if (colour && attr[offsetof(FormAttributeBlock, colour)] != colour) return kEntrySkip;
    const auto resolution = static_cast<int16_t>(zv::le::get16(attr, offsetof(FormAttributeBlock, resolution)));
    if (resolutionLimit && resolution > resolutionLimit) return kEntrySkip;
    if (!IsFormHeaderLength(length) || length > f.size()) return kEntrySkip;

    WCHAR name[kExtNameUnits] = {};
    if (length == kHeaderOnly) {
        char ansi[kNameField] = {};
        std::memcpy(ansi, header + kNameOffset, kMaxFormName);  // at most 24 bytes, terminated
        // A name filling its field without a terminator is taken to 24
        // bytes, and only when names need not follow the rule.
        if (nameRequired && FieldLength(ansi, kMaxFormName) == kMaxFormName && header[kNameOffset + kMaxFormName])
            return kEntrySkip;
        if (ansi[0]) {
            std::unique_ptr<WCHAR[]> wide(AnsiToWideAlloc(ansi));
            if (!wide) return kEntryStop;
            if (nameRequired && !IsValidFormNameW(wide.get())) return kEntrySkip;
            size_t n = 0;
            for (; n + 1 < kExtNameUnits && wide[n]; ++n) name[n] = wide[n];
            name[n] = 0;
        } else if (nameRequired) {
            return kEntrySkip;
        }
    } else {
        uint8_t ext[kExtBytes];
        if (!f.read(kExtOffset, ext, sizeof ext)) return kEntryStop;
        CopyWide(name, kExtNameUnits, ext + kExtNameOffset, kExtNameUnits - 1);
        if (nameRequired && !IsValidFormNameW(name)) return kEntrySkip;
    }
    if (entry) {
        std::memset(entry, 0, sizeof *entry);
        std::memcpy(entry->formName, name, sizeof name);
        size_t n = 0;
        for (; n + 1 < 260 && file[n]; ++n) entry->fileName[n] = file[n];
        entry->attributeFlag = attr[offsetof(FormAttributeBlock, attributeFlag)];
        entry->listId = static_cast<WORD>(zv::le::get16(header, kNumberOffset) + 1000);
    }
    return kEntryListed;
}

// A file of the folder as a listing takes it: IsListableFormFile, then
// ReadFormEntry, from one opening and one read of its header.  A file that
// cannot be opened or is shorter than a header is passed over.
int ListedEntry(LPCWSTR folder, LPCWSTR file, FormFileEntry* entry, int colour, int resolutionLimit,
                bool nameRequired) {
    FormFile f(folder, file, false);
    if (!f.open()) return kEntrySkip;
    uint8_t header[kHeaderBytes + kAttrBytes];
    const DWORD got = f.readSome(0, header, sizeof header);
    if (got < kHeaderBytes || !ListableHeader(file, header)) return kEntrySkip;
    return EntryFromHeader(f, file, header, got, entry, colour, resolutionLimit, nameRequired);
}

// Calls take(file, entry) for every form file of the folder as it is
// listed, until take answers false; the number listed.
template <class Take>
int EachListedForm(LPCWSTR folder, int colour, int resolutionLimit, bool nameRequired, Take&& take) {
    if (!folder) return 0;
    const size_t len = FieldLength(folder, kMaxPath);
    if (len + 3 + 2 >= kMaxPath) return 0;
    WCHAR pattern[kMaxPath] = {};
    std::memcpy(pattern, folder, len * sizeof(WCHAR));
    if (!AppendPathComponent(pattern, u"*.zfp")) return 0;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        if (found.cFileName[0] == u'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        FormFileEntry* into = take(count);
        const int r = ListedEntry(folder, found.cFileName, into, colour, resolutionLimit, nameRequired);
        if (r == kEntryStop) break;
        if (r == kEntryListed) ++count;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return count;
}

}  // namespace

bool IsListableFormFile(LPCWSTR folder, LPCWSTR file) {
    FormFile f(folder, file, false);
    uint8_t header[kHeaderBytes];
    if (!f.read(0, header, sizeof header)) return false;
    return ListableHeader(file, header);
}

int ReadFormEntry(LPCWSTR folder, LPCWSTR file, FormFileEntry* entry, int colour, int resolutionLimit,
                  bool nameRequired) {
    FormFile f(folder, file, false);
    if (f.tooLong()) return kEntrySkip;
    if (!f.open()) return kEntryStop;
    uint8_t header[kHeaderBytes + kAttrBytes];
    const DWORD got = f.readSome(0, header, sizeof header);
    if (got == 0) return kEntryStop;
    return EntryFromHeader(f, file, header, got, entry, colour, resolutionLimit, nameRequired);
}

int EnumFormFiles(LPCWSTR folder, FormFileEntry* entries, int colour, int resolutionLimit, bool nameRequired) {
    return EachListedForm(folder, colour, resolutionLimit, nameRequired,
                          [&](int count) { return entries ? entries + count : nullptr; });
}

int ListFormFiles(LPCWSTR folder, std::vector<FormFileEntry>* out, int colour, int resolutionLimit,
                  bool nameRequired) {
    if (out == nullptr) return 0;
    out->clear();
    const int n = EachListedForm(folder, colour, resolutionLimit, nameRequired, [&](int count) {
        if (out->size() <= size_t(count)) out->resize(size_t(count) + 1);
        return &(*out)[size_t(count)];
    });
    out->resize(size_t(n));  // a last file passed over leaves no entry
    return n;
}

int ReadFormFileHeader(LPCWSTR folder, LPCWSTR file, BYTE* flag, WORD* value) {
    FormFile f(folder, file, false);
    uint8_t header[kHeaderBytes];
    if (!ReadHeader(f, header)) return 0;
    if (flag) *flag = zv::le::get16(header, kFlagsOffset) & 1;
    if (value) *value = zv::le::get16(header, kValueOffset);
    return 1;
}

int WriteFormFileHeader(LPCWSTR folder, LPCWSTR file, int flags, WORD value) {
    FormFile f(folder, file, true);
    uint8_t header[kHeaderBytes];
    if (!ReadHeader(f, header)) return 0;
    const WORD word = static_cast<WORD>((zv::le::get16(header, kFlagsOffset) & ~1u) | ((flags & 2) ? 1u : 0u));
    zv::le::put16(header, kFlagsOffset, word);
    zv::le::put16(header, kValueOffset, value);
    return f.write(0, header, sizeof header) ? 1 : 0;
}

int ReadFormFileAttributes(LPCWSTR folder, LPCWSTR file, DWORD* flags) {
    FormFile f(folder, file, false);
    uint8_t header[kHeaderBytes];
    uint8_t attr[kAttrBytes];
    if (!ReadHeader(f, header) || !f.read(kAttrOffset, attr, sizeof attr)) return 0;
    if (flags) *flags = (*flags & ~1u) | (attr[offsetof(FormAttributeBlock, attributeFlag)] == 2 ? 1u : 0u);
    return 1;
}

int WriteFormFileAttributes(LPCWSTR folder, LPCWSTR file, int flag) {
    FormFile f(folder, file, true);
    uint8_t header[kHeaderBytes];
    uint8_t attr[kAttrBytes];
    if (!ReadHeader(f, header) || !f.read(kAttrOffset, attr, sizeof attr)) return 0;
    attr[offsetof(FormAttributeBlock, attributeFlag)] = (flag & 1) ? 2 : 1;
    return f.write(kAttrOffset, attr, sizeof attr) ? 1 : 0;
}

int ReadFormDescription(LPCWSTR folder, LPCWSTR file, LPWSTR text, size_t capacity) {
    if (!text || !capacity) return 0;
    text[0] = 0;
    FormFile f(folder, file, false);
    uint8_t header[kHeaderBytes];
    if (!ReadHeader(f, header)) return 0;
    if (zv::le::get32(header, 0) == kHeaderOnly) {
        char ansi[kDescField] = {};
        std::memcpy(ansi, header + kDescOffset, kMaxAnsiDescription);
        if (!ansi[0]) return 1;
        std::unique_ptr<WCHAR[]> wide(AnsiToWideAlloc(ansi));
        if (!wide) return 0;
        size_t n = 0;
        for (; n + 1 < capacity && wide[n]; ++n) text[n] = wide[n];
        text[n] = 0;
        return 1;
    }
    uint8_t ext[kExtBytes];
    if (!f.read(kExtOffset, ext, sizeof ext)) return 0;
    // Up to the page image's offset: a terminator is always found before it.
    CopyWide(text, capacity, ext + kExtDescOffset, kMaxWideDescription);
    return 1;
}

int WriteFormDescription(LPCWSTR folder, LPCWSTR file, LPCWSTR text) {
    if (!text) return 0;
    // The UTF-16 text cut to its field (a surrogate pair kept whole), the
    // ANSI text cut to 249 bytes at a character boundary.
    size_t wideLen = FieldLength(text, kMaxWideDescription + 1);
    if (wideLen > kMaxWideDescription) wideLen = kMaxWideDescription;
    if (wideLen && text[wideLen - 1] >= 0xD800 && text[wideLen - 1] < 0xDC00 && text[wideLen]) --wideLen;
    std::u16string wide(text, wideLen);
    std::unique_ptr<char[]> ansi;
    for (size_t n = wideLen;; --n) {
        if (n && wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) continue;
        ansi.reset(WideToAnsiAlloc(std::u16string(wide, 0, n).c_str()));
        if (!ansi) return 0;
        if (std::strlen(ansi.get()) <= kMaxAnsiDescription || n == 0) break;
    }

    FormFile f(folder, file, true);
    uint8_t header[kHeaderBytes];
    if (!ReadHeader(f, header)) return 0;
    std::memset(header + kDescOffset, 0, kDescField);
    std::memcpy(header + kDescOffset, ansi.get(), std::strlen(ansi.get()));
    const bool extended = zv::le::get32(header, 0) != kHeaderOnly;
    uint8_t ext[kExtBytes];
    // The extension is read before anything is written, so that a file whose
    // extension cannot be read is left unchanged.
    if (extended && !f.read(kExtOffset, ext, sizeof ext)) return 0;
    if (!f.write(0, header, sizeof header)) return 0;
    if (!extended) return 1;
    uint8_t desc[2 * (kMaxWideDescription + 1)] = {};
    for (size_t i = 0; i < wideLen; ++i) zv::le::put16(desc, 2 * i, wide[i]);
    return f.write(kExtOffset + kExtDescOffset, desc, sizeof desc) ? 1 : 0;
}

int ReadFormAttributeBlock(LPCWSTR folder, LPCWSTR file, BYTE* block34) {
    FormFile f(folder, file, false);
    uint8_t header[kHeaderBytes];
    uint8_t attr[kAttrBytes];
    if (!ReadHeader(f, header) || !f.read(kAttrOffset, attr, sizeof attr)) return 0;
    if (zv::le::get32(header, 0) != kHeaderOnly) {
        uint8_t ext[kExtBytes];
        if (!f.read(kExtOffset, ext, sizeof ext)) return 0;
    }
    if (block34) std::memcpy(block34, attr, sizeof attr);
    return 1;
}

}  // namespace Forms
