// The driver's modules by module code, through the driver INI's module
// table (the common library's lookup: the same key table and the same safe
// form, a value that is not a plain name in the INI's folder is refused), and
// the model's paper-orientation table (the common library's PAPERORI block,
// from the CFGXBIN file or the model XML) with the caller's default value.
#pragma once

#include "common/module_table.h"
#include "platform/base/types.h"

namespace zv::arr {

// True and the module's full path in out (MAX_PATH characters) for a code
// whose key has a value; false when out is missing, the code has no key, the
// key is absent (reads "Error"), or the value is not a plain relative name.
bool GetDriverModulePath(DriverModuleCode code, LPSTR out, LPCSTR iniPath);

// The paper-orientation block (u16 count, u16 default, 8-byte records), freed
// by the caller with GlobalFree; the default value at offset 2 replaced by
// defaultValue when that is neither 0 nor 9. Null when the model name or the
// INI path is missing or neither source gives a table.
HGLOBAL LoadPaperOrientationTable(LPCSTR modelFolder, LPCSTR subFolder, LPCSTR iniPath, WORD defaultValue);

}  // namespace zv::arr
