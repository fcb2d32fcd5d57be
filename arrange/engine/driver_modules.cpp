#include "arrange/engine/driver_modules.h"

#include "common/cfgx.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"

namespace zv::arr {

bool GetDriverModulePath(DriverModuleCode code, LPSTR out, LPCSTR iniPath) {
  if (!out || !iniPath) return false;
  return GetModulePath(code, out, iniPath) != 0;
}

HGLOBAL LoadPaperOrientationTable(LPCSTR modelFolder, LPCSTR subFolder, LPCSTR iniPath, WORD defaultValue) {
  if (!modelFolder || !*modelFolder || !iniPath || !*iniPath) return nullptr;
  // The common library refuses a file whose size is not 4 + 8 x its count and
  // then builds the table from the XML, so the count can be trusted.
  HGLOBAL block = GetPaperOriTable(modelFolder, subFolder ? subFolder : "", iniPath);
  if (!block) return nullptr;
  if (defaultValue != 0 && defaultValue != 9 && GlobalSize(block) >= 4)
    le::put16(static_cast<uint8_t*>(block), 2, defaultValue);
  return block;
}

}  // namespace zv::arr
