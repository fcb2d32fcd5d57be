// The readers and writer of stamp stores.
#include "ui/stamp/stampstore.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsfiles.h"
#include "ui/stamp/stampdata.h"
#include "ui/stamp/stamplist.h"

namespace Stamp {

namespace le = zv::le;

namespace {

// A file object cloned from the prototype, given back on every path.
class ClonedFile {
public:
    // The destructor hands the clone back through the prototype, so the prototype must outlive
    // this object. A null prototype leaves file_ null, and callers test get() before using it.
    explicit ClonedFile(IFile* prototype) : prototype_(prototype) {
        if (prototype_ != nullptr) file_ = prototype_->Clone();
    }
    ~ClonedFile() {
        if (file_ != nullptr) prototype_->Destroy(file_);
    }
    // A copy would hold the same file_, and both destructors would pass it to Destroy.
    ClonedFile(const ClonedFile&) = delete;
    ClonedFile& operator=(const ClonedFile&) = delete;
    IFile* get() const { return file_; }

private:
    IFile* prototype_;
    IFile* file_ = nullptr;
};

std::u16string Copy(const WCHAR* path) { return path != nullptr ? std::u16string(path) : std::u16string(); }

}  // namespace

// ---- File reader ------------------------------------------------------------------

CStampFileReader::CStampFileReader(IFile* prototype, const WCHAR* path) : prototype_(prototype), path_(Copy(path)) {}

int CStampFileReader::ReadHeader(BYTE* buffer) { return ReadStore(buffer, kStoreHeaderSize, 1); }

int CStampFileReader::Read(BYTE* buffer, size_t size) { return ReadStore(buffer, size, 0); }

// Only a failed Open or a length of 0 or 1 sets missing_. A 20-byte file asked for its 40-byte
// header cannot give n bytes and fails with missing_ false, which marks it as present but
// unreadable. The buffer may already have been written to when 0 is returned.
int CStampFileReader::ReadStore(BYTE* buffer, size_t n, int headerOnly) {
    // Cleared first so that Missing() describes the latest read, not an earlier one.
    missing_ = false;
    // Read takes a DWORD length, so a size of 4 GB or more would be cut short by the cast below.
    if (prototype_ == nullptr || buffer == nullptr || (uint64_t(n) >> 32) != 0) return 0;
    ClonedFile file(prototype_);
    if (file.get() == nullptr) return 0;
    if (!file.get()->Open(path_.c_str(), kFileOpenExisting | kFileOpenRead)) {
        missing_ = true;
        return 0;
    }
    const DWORD fileSize = file.get()->GetLength();
    // An empty file, or a printer-data value that was cleared (one zero
    // byte), holds no store.
    if (fileSize == 0 || fileSize == 1) {
        file.get()->Close();
        missing_ = true;
        return 0;
    }
    const DWORD got = file.get()->Read(buffer, DWORD(n));
    file.get()->Close();
    if (got != n) return 0;
    // Reading n bytes also succeeds on a longer file, so a whole read has to compare the sizes as
    // well.
    if (!headerOnly && fileSize != n) return 0;
    // Read passes on any size, and fewer bytes than a header cannot be parsed as one.
    if (n < kStoreHeaderSize) return 0;
    // The header is held against the file's real length, not n, so a header-only read also notices
    // a store whose length does not fit.
    return StoreHeaderAccepted(ReadStoreHeader(buffer, n), fileSize) ? 1 : 0;
}

// ---- Resource reader --------------------------------------------------------------

int CStampResourceReader::Count(uint32_t* count, uint32_t* labelId) {
    if (source_ == nullptr) return 0;
    DWORD info[2] = {0, 0};
    // info[0] receives the number of built-in stamps and info[1] the label id, which only store 1
    // uses.
    if (!source_->GetBuiltinStampInfo(info, kind_)) return 0;
    *labelId = info[1];
    // Store 1 has its two fixed entries whatever info[0] says. In store 2 the comparison is
    // unsigned, so -1 arrives as 4294967295 and is refused. Any other store number gives a count
    // of 0, a header without records.
    if (store_ == 1) {
        *count = 2;
    } else if (store_ == 2) {
        // Built-in ids run from 1 to 767 (a model without stamp items
        // answers -1).
        if (info[0] > 767) return 0;
        *count = info[0];
    } else {
        *count = 0;
    }
    return 1;
}

// Builds the header from the same Count as Read, so a caller can work out from it the exact size
// that Read demands.
int CStampResourceReader::ReadHeader(BYTE* buffer) {
    uint32_t count = 0, label = 0;
    if (buffer == nullptr || !Count(&count, &label)) return 0;
    return CStampList::InitHeader(buffer, int(count));
}

int CStampResourceReader::Read(BYTE* buffer, size_t size) {
    uint32_t count = 0, label = 0;
    if (buffer == nullptr || !Count(&count, &label)) return 0;
    // The records are built in place, so the buffer must fit exactly: for store 1 that is the
    // header and two records.
    if (size != kStoreHeaderSize + size_t(count) * StampRecord::kSize) return 0;
    CStampList::InitHeader(buffer, int(count));
    BYTE* records = buffer + kStoreHeaderSize;
    if (store_ == 2) {
        for (uint32_t i = 0; i < count; ++i) {
            BYTE* r = records + size_t(i) * StampRecord::kSize;
            // Slots count from 0 and stamp ids from 1, so slot 0 holds stamp 1. One failed stamp
            // fails the whole read, with the earlier records left in the buffer.
            if (!source_->GetBuiltinStamp(r, i + 1, kind_, 0)) return 0;
        }
    } else if (store_ == 1) {
        // The empty entry (id 0, the stamp function's label) and the custom
        // entry (id 768, the defaults of position 0).
        BYTE* empty = records;
        CStampWrapper::CopyRecord(empty, nullptr, 0);
        CStampWrapper e(empty, StampRecord::kSize);
        e.SetValue(CStampDataValue(int32_t(label)), 4);
        BYTE* custom = records + StampRecord::kSize;
        if (!source_->GetBuiltinStamp(custom, 0, kind_, 0)) return 0;
        CStampWrapper c(custom, StampRecord::kSize);
        // Set after GetBuiltinStamp has filled the record, since filling it later would overwrite
        // the id.
        c.SetValue(CStampDataValue(int32_t(kCustomStamp)), 1);
    }
    return 1;
}

// ---- File writer ------------------------------------------------------------------

bool IsPrinterDataStore(IFile* prototype) {
    // The cast gives null for a null prototype or another IFile class, so both count as not
    // printer data.
    auto* f = dynamic_cast<ZVFILE::CZVFile*>(prototype);
    return f != nullptr && f->GetMode() == ZVFILE::CZVFile::Mode::PrinterData;
}

CStampFileWriter::CStampFileWriter(IFile* prototype, const WCHAR* path) : prototype_(prototype), path_(Copy(path)) {}

int CStampFileWriter::Write(const BYTE* buffer, size_t size) {
    // A null buffer is accepted only with size 0.
    if (prototype_ == nullptr || (buffer == nullptr && size != 0) || (uint64_t(size) >> 32) != 0 || path_.empty()) return 0;
    if (IsPrinterDataStore(prototype_)) {
        // One SetPrinterDataW replaces the value whole.
        ClonedFile file(prototype_);
        if (file.get() == nullptr) return 0;
        if (!file.get()->Open(path_.c_str(), kFileOpenCreateNew | kFileOpenWrite)) return 0;
        const DWORD written = file.get()->Write(buffer, DWORD(size));
        file.get()->Close();
        return written == size ? 1 : 0;
    }
    const std::filesystem::path host = zv::MapPath(std::u16string_view(path_));
    if (host.empty()) return 0;
    // The folder's read and write permissions, never world-writable.
    std::error_code ec;
    const auto folder = std::filesystem::status(host.parent_path(), ec);
    if (ec) return 0;
    // The mask 0666 drops the folder's execute bits and ~0002 the write bit for others: a 0755
    // folder gives 0644, and 0777 gives 0664.
    const int mode = int(folder.permissions() & std::filesystem::perms(0666)) & ~0002;
    return zv::ReplaceFileAtomic(host, std::span<const uint8_t>(buffer, size), mode) ? 1 : 0;
}

namespace {

std::u16string AsideName(const std::u16string& name, int n) {
    std::u16string aside = name + u".damaged";
    if (n > 1) {
        const std::string digits = std::to_string(n);
        // The digits are ASCII, so each char widens directly to the same char16_t.
        aside.append(digits.begin(), digits.end());
    }
    return aside;
}

// A printer-data store: its bytes copied into a value of its own (the file
// service's value name with the suffix) on an administering handle.
int KeepPrinterDataAside(IFile* prototype, const std::u16string& path, const std::u16string& printerName,
                         std::u16string* kept) {
    if (printerName.empty()) return 0;
    ClonedFile file(prototype);
    if (file.get() == nullptr || !file.get()->Open(path.c_str(), kFileOpenExisting | kFileOpenRead)) return 0;
    const DWORD size = file.get()->GetLength();
    std::vector<BYTE> bytes(size);
    // An empty value counts as unread, so nothing is kept for it. The result is tested only after
    // Close, so that both outcomes close the file.
    const bool read = size != 0 && file.get()->Read(bytes.data(), size) == size;
    file.get()->Close();
    if (!read) return 0;
    // Either kind of slash may separate the parts; the value name is what follows the last one.
    const size_t slash = path.find_last_of(u"\\/");
    const std::u16string value = slash == std::u16string::npos ? path : path.substr(slash + 1);
    // OpenPrinterW takes a non-const string, hence the local copy.
    std::u16string name = printerName;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &all)) return 0;
    int ok = 0;
    for (int n = 1; n < 1000 && !ok; ++n) {
        std::u16string aside = AsideName(value, n);
        DWORD type = 0, needed = 0;
        // A query without a buffer only probes the name. ERROR_FILE_NOT_FOUND alone means free;
        // any other answer, such as ERROR_MORE_DATA for an existing value, moves on to the next
        // number.
        if (GetPrinterDataW(printer, aside.data(), &type, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND) continue;
        // A failed write ends the search, and break still reaches ClosePrinter.
        if (SetPrinterDataW(printer, aside.data(), REG_BINARY, bytes.data(), size) != ERROR_SUCCESS) break;
        // This is the bare value name, whereas KeepStoreAside reports a full path for a real file.
        if (kept != nullptr) *kept = aside;
        ok = 1;
    }
    ClosePrinter(printer);
    return ok;
}

}  // namespace

int KeepStoreAside(IFile* prototype, const std::u16string& path, const std::u16string& printerName,
                   std::u16string* kept) {
    if (prototype == nullptr || path.empty()) return 0;
    if (IsPrinterDataStore(prototype)) return KeepPrinterDataAside(prototype, path, printerName, kept);
    for (int n = 1; n < 1000; ++n) {
        const std::u16string aside = AsideName(path, n);
        if (GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        // Without MOVEFILE_REPLACE_EXISTING the move fails if the name has been taken since the
        // check, so an earlier kept store is not overwritten.
        if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) return 0;
        if (kept != nullptr) *kept = aside;
        return 1;
    }
    // All 999 names are in use, and the store stays where it was.
    return 0;
}

}  // namespace Stamp
