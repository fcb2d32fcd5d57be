// The driver INI's module table and its small services.
#include "common/module_table.h"

#include <cstring>
#include <string_view>

#include "platform/base/ini.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace {

// Turns a module code into a key name, reads that key from the driver INI and, for file entries,
// builds a full path beside the INI. The table feeds the key lookup, the lookup feeds the value
// reader, and the path builder adds the folder check before the resource loader uses its result.
// The remaining functions return fresh GlobalAlloc blocks that the caller owns. No state is kept
// between calls.
struct ModuleKey {
  DriverModuleCode code;
  const char* name;
};

constexpr ModuleKey kModuleKeys[] = {
    {kResourceModule, "ResourceModule"},
    {kUserIFModule, "UserIFModule"},
    {kDrvPageModule, "DrvPageModule"},
    {kPrnPageModule, "PrnPageModule"},
    {kPrnMonoModule, "PrnMonoModule"},
    {kDrvMonoModule, "DrvMonoModule"},
    {kPane5Module, "Pane5Module"},
    {kIMMDModule, "IMMDModule"},
    {kJobConModule, "JobConModule"},
    {kOutputModuleI, "OutputModuleI"},
    {kUMDModule, "UMDModule"},
    {kIMMDMonoModule, "IMMDMonoModule"},
    {kModelName, "ModelName"},
    {kSmallQKAPIModule, "SmallQKAPIModule"},
    {kUIResourceModule, "UIResourceModule"},
    {kTintModule, "TintModule"},
    {kPreviewDrvPageModule, "PreviewDrvPageModule"},
    {kPreviewIMMDModule, "PreviewIMMDModule"},
    {kPreviewJobEditExe, "PreviewJobEditExe"},
    {kPreviewJobEditHelp, "PreviewJobEditHelp"},
    {kDeviceID, "DeviceID"},
};
// Adding or dropping a row breaks the build until this count is changed with it.
static_assert(sizeof kModuleKeys / sizeof kModuleKeys[0] == 21);

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A value names a file inside the INI's folder only when it is relative, has
// no drive and never climbs out with "..".
bool StaysInFolder(std::string_view value) {
  if (!value.empty() && IsSeparator(value[0])) return false;
  if (value.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  // "<=" lets an empty last part, as after a trailing separator, be examined too; substr accepts a
  // start equal to the size. Whole parts are compared, so "a..b.dll" passes while "sub\..\b.dll"
  // is refused at its second part.
  while (start <= value.size()) {
    size_t end = start;
    while (end < value.size() && !IsSeparator(value[end])) ++end;
    if (value.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

LPCSTR ModuleKeyName(DriverModuleCode code) {
  for (const auto& k : kModuleKeys)
    if (k.code == code) return k.name;
  return nullptr;
}

int GetModuleKeyValue(DriverModuleCode code, LPCSTR iniPath, LPSTR value, DWORD valueSize) {
  LPCSTR key = ModuleKeyName(code);
  if (!key || !value || valueSize == 0) return 0;
  DWORD size = valueSize < MAX_PATH ? valueSize : MAX_PATH;
  // The marker is passed as the default text, so a missing section, key or INI file leaves "Error"
  // in value, and the comparison below turns that into 0.
  GetPrivateProfileStringA(kModuleSection, key, kMissingKeyMarker, value, size, iniPath);
  return std::strcmp(value, kMissingKeyMarker) == 0 ? 0 : 1;
}

int GetModulePath(DriverModuleCode code, LPSTR path, LPCSTR iniPath) {
  if (!path || !iniPath) return 0;
  // Reading into a local buffer keeps path unwritten until every check has passed.
  char value[MAX_PATH] = {};
  if (!GetModuleKeyValue(code, iniPath, value, MAX_PATH)) return 0;
  if (!StaysInFolder(value)) return 0;
  std::string_view ini(iniPath);
  size_t slash = ini.find_last_of("\\/");
  if (slash == std::string_view::npos) return 0;
  // Counts the characters up to and including the separator: for "C:\drv\a.ini" the slash is at 6
  // and folder is 7, so "res.dll" gives a 14-character path with its terminator at index 14.
  size_t folder = slash + 1;
  size_t length = std::strlen(value);
  // Equality is refused as well, because the terminator needs a place: 259 characters fit, 260 do
  // not.
  if (folder + length >= MAX_PATH) return 0;
  std::memcpy(path, iniPath, folder);
  std::memcpy(path + folder, value, length);
  path[folder + length] = '\0';
  return 1;
}

HMODULE LoadResourceModule(LPCSTR iniPath) {
  char path[MAX_PATH] = {};
  if (!GetModulePath(kResourceModule, path, iniPath)) return nullptr;
  return LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

HGLOBAL CopyResourceData(HMODULE module, HRSRC resource) {
  if (!module || !resource) return nullptr;
  DWORD size = SizeofResource(module, resource);
  if (size == 0) return nullptr;
  // GMEM_FIXED makes the returned handle the memory address itself, which is why the copy below
  // uses it without GlobalLock. From here on, each failure exit must free the block.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  if (!block) return nullptr;
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) {
    GlobalFree(block);
    return nullptr;
  }
  const void* bytes = LockResource(loaded);
  if (!bytes) {
    FreeResource(loaded);
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(block, bytes, size);
  FreeResource(loaded);
  return block;
}

LPSTR WideToAnsiAlloc(LPCWSTR text) {
  if (!text) return nullptr;
  size_t length = zv::StrLen(text);
  // The upper bound keeps the cast to int from turning negative; a length of -1 would mean
  // "zero-terminated" to the conversion call.
  if (length == 0 || length > 0x7FFFFFFF) return nullptr;
  // This first call only measures. The length passed leaves out the terminator, so n does too,
  // hence the extra byte allocated and the explicit zero at block[n].
  int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return nullptr;
  auto* block = static_cast<LPSTR>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(n) + 1));
  if (!block) return nullptr;
  if (WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), block, n, nullptr, nullptr) != n) {
    GlobalFree(block);
    return nullptr;
  }
  block[n] = '\0';
  return block;
}

LPWSTR AnsiToWideAlloc(LPCSTR text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  if (length == 0 || length > 0xFFFF) return nullptr;
  int n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (n <= 0) return nullptr;
  // Sizes are in bytes, two per UTF-16 unit plus two for the terminator: three units take 8 bytes.
  auto* block = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 2 * static_cast<SIZE_T>(n) + 2));
  if (!block) return nullptr;
  if (MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), block, n) != n) {
    GlobalFree(block);
    return nullptr;
  }
  block[n] = 0;
  return block;
}
