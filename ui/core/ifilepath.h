// UICore::IFilePath: the file-path service through which the UI library asks
// for the files of a printer model by file kind (1 the model configuration of
// the current configuration type, 2 the user-items file "UCFX", ...).  The
// driver-INI reader of the UI library implements it.
#pragma once

#include "platform/base/types.h"

namespace UICore {

class IFilePath {
public:
    virtual ~IFilePath() = default;
    // Takes the driver INI; 1 on success.
    virtual int SetIniFile(const WCHAR* iniPath) = 0;
    // The path of a file kind into buffer (capacity characters, terminator
    // included); withFolder 0 gives the file name as written, 1 the full path;
    // checkExists 1 falls back to the module folder when the data-folder file
    // does not exist.  1 on success, 0 when the kind names no file.
    virtual int GetFilePath(int kind, WCHAR* buffer, int capacity, int withFolder, int checkExists) = 0;
    // The folder of a file kind; 1 on success.
    virtual int GetFolder(int kind, WCHAR* buffer, int capacity) = 0;
};

// File kinds the UI core asks for.
inline constexpr int kFileKindConfiguration = 1;
inline constexpr int kFileKindUserItems = 2;

}  // namespace UICore
