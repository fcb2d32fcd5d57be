// The pointer types of the exports for configuration tools and other
// programs: the CFGX SDK interface and DRVUICustomizeFunc.  The exports and
// every caller that binds them by name use these types.
#pragma once

#include "platform/base/types.h"

namespace zv::toolabi {

using CfgxInitSubFn = int (*)(void** handle, const WCHAR* iniPath, const WCHAR* configFolder);
using CfgxExitSubFn = void (*)(void* handle);
using CfgxGetControlStateSubFn = int (*)(void* handle, int dialogId, int controlId);
using CfgxSetStateSubFn = int (*)(void* handle, int dialogId, int controlId, int state);
using CfgxGetVersionStringSubFn = int (*)(void* handle, WCHAR* buffer, int size, int index);
using CfgxSetVersionStringSubFn = int (*)(void* handle, const WCHAR* text, int index);
using CfgxSetDefaultSubFn = int (*)(void* handle, DWORD functionId, INT_PTR value, int valueKind, int count,
                                    int checkRules, int propagate);
using CfgxSetDefaultByDevmodeSubFn = int (*)(void* handle, const WCHAR* printerName, const DEVMODEW* devmode);
using CfgxSaveSubFn = int (*)(void* handle, const WCHAR* destination);
using UICustomizeFn = int (*)(void* handle, int operation, DWORD number, INT_PTR pointer, int length,
                              void* output, DWORD* outputSize, const DEVMODEW* devmode);

}  // namespace zv::toolabi
