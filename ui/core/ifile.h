// IFile: the file abstraction of the UI library's per-printer data (a real
// file, a printer-data value or a settings-store value, chosen by whoever makes
// the object).  The UI core reads and writes its user-items document through
// one when it is given one.
#pragma once

#include "platform/base/files.h"
#include "platform/base/types.h"

// Flag word of IFile::Open.
inline constexpr DWORD kFileOpenRead = 0x1;
inline constexpr DWORD kFileOpenWrite = 0x2;
inline constexpr DWORD kFileOpenShareRead = 0x10;
inline constexpr DWORD kFileOpenCreateNew = 0x10000;
inline constexpr DWORD kFileOpenCreateAlways = 0x20000;
inline constexpr DWORD kFileOpenExisting = 0x40000;

struct IFileStatus {
    FILETIME creationTime;
    FILETIME lastAccessTime;
    FILETIME lastWriteTime;
    DWORD length;
    DWORD attributes;
};

class IFile {
public:
    virtual ~IFile() = default;
    virtual IFile* Clone() = 0;                                   // a new equal object, or null
    virtual void Destroy(IFile* file) = 0;                        // deletes an object made by Clone
    virtual BOOL Open(const WCHAR* path, DWORD flags) = 0;        // true when opened
    virtual DWORD Read(void* buffer, DWORD count) = 0;            // bytes read
    virtual DWORD Write(const void* buffer, DWORD count) = 0;     // bytes written
    virtual BOOL Close() = 0;                                     // true when something was closed
    virtual BOOL Flush() = 0;
    virtual DWORD GetLength() = 0;                                // length in bytes
    virtual DWORD Seek(LONG distance, DWORD method) = 0;          // 0 start, 1 current, 2 end
    virtual DWORD SeekToBegin() = 0;
    virtual DWORD SeekToEnd() = 0;
    virtual DWORD GetPosition() = 0;
    virtual const WCHAR* GetFilePath() = 0;                       // the stored path or value name
    virtual BOOL GetStatus(IFileStatus* status) = 0;
    virtual BOOL Rename(const WCHAR* oldPath, const WCHAR* newPath) = 0;
    virtual BOOL Remove() = 0;                                    // the commit before a rewrite
};
