// The readers and writer of stamp stores: a store file (a real file, or the
// printer's data of the same name, through the file service) and the model's
// built-in stores made in memory from the UI resources.
//
// A store file is replaced whole.  A real file is written under a temporary
// name in its folder and renamed over the old one, so a failed or cut write
// leaves the old store as it was; it gets the read and write permissions of
// its folder and is never world-writable.  A printer-data store is replaced
// in one call.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"
#include "ui/core/ifile.h"
#include "ui/ddi/iuiresource.h"

namespace Stamp {

class IStampReader {
public:
    virtual ~IStampReader() = default;
    // The 40-byte header of the store into buffer; 1, or 0.
    virtual int ReadHeader(BYTE* buffer) = 0;
    // The whole store of exactly size bytes into buffer; 1, or 0.
    virtual int Read(BYTE* buffer, size_t size) = 0;
    virtual int Close() = 0;
};

class IStampWriter {
public:
    virtual ~IStampWriter() = default;
    // Replaces the store with size bytes of buffer; 1, or 0.
    virtual int Write(const BYTE* buffer, size_t size) = 0;
    virtual int Close() = 0;
};

class CStampFileReader : public IStampReader, public CErrorTrap {
public:
    // The prototype file object is borrowed (used through Clone); the path is
    // copied (null: empty).
    CStampFileReader(IFile* prototype, const WCHAR* path);
    int ReadHeader(BYTE* buffer) override;
    int Read(BYTE* buffer, size_t size) override;
    int Close() override { return 1; }
    // Reads n bytes; with headerOnly the header is checked against the file's
    // size, else the file must be exactly n bytes.  The bytes must pass as a
    // store header.
    int ReadStore(BYTE* buffer, size_t n, int headerOnly);
    // After a failed read: whether the store was missing (no file, or an
    // empty value) rather than there and unreadable.
    bool Missing() const { return missing_; }

private:
    IFile* prototype_;
    std::u16string path_;
    bool missing_ = false;
};

class CStampResourceReader : public IStampReader, public CErrorTrap {
public:
    // store 1: the empty and the custom entry; store 2: the built-in stamps;
    // kind 0 watermarks, 1 security texts.
    CStampResourceReader(IUIResource* source, int store, int kind) : source_(source), store_(store), kind_(kind) {}
    int ReadHeader(BYTE* buffer) override;
    int Read(BYTE* buffer, size_t size) override;
    int Close() override { return 1; }

private:
    int Count(uint32_t* count, uint32_t* labelId);
    IUIResource* source_;
    int store_;
    int kind_;
};

class CStampFileWriter : public IStampWriter, public CErrorTrap {
public:
    CStampFileWriter(IFile* prototype, const WCHAR* path);
    int Write(const BYTE* buffer, size_t size) override;
    int Close() override { return 1; }

private:
    IFile* prototype_;
    std::u16string path_;
};

// Whether the file service keeps its stores as printer data.
bool IsPrinterDataStore(IFile* prototype);
// Keeps a store that cannot be read under a name of its own beside it (the
// name with ".damaged", then ".damaged2", ... : the first that is free),
// which no later save replaces: a real file is moved; a printer-data store
// is copied into a printer-data value of that name (on the printer named).
// The name used into *kept; 1, or 0 when it could not be kept.
int KeepStoreAside(IFile* prototype, const std::u16string& path, const std::u16string& printerName,
                   std::u16string* kept);

}  // namespace Stamp
