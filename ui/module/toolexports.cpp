// The exports of zvui for configuration tools and other programs: the CFGX
// SDK interface and DRVUICustomizeFunc.  No module of the package calls
// them.  Each forwards to its implementation and lets no exception out.
#include <type_traits>

#include "platform/base/types.h"
#include "ui/framework/cfgxsdk.h"
#include "ui/module/toolexports.h"
#include "ui/module/uicustomize.h"

namespace abi = zv::toolabi;

namespace {
// R is deduced from the failure argument alone, so the type of that value fixes what the export
// returns, and the result of body must convert to it implicitly. body runs inside this call, which
// is why the lambdas below may capture their parameters by reference.
template <typename R, typename F>
R Guard(R failure, F&& body) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}
// The single result for an exception of whatever type in the CFGX exports that return int, not
// just for a failed allocation. A result the implementation returns itself passes through
// unchanged.
constexpr int kFail = UIProc::kCfgxNoMemory;
}  // namespace

ZV_EXPORT int ZV_CFGXInitSub(void** handle, const WCHAR* iniPath, const WCHAR* configFolder) {
    return Guard(kFail, [&] { return UIProc::CfgxInitSub(handle, iniPath, configFolder); });
}
// With no result to carry a failure value, Guard does not fit here. The exception is swallowed,
// and the caller cannot tell that the exit was cut short.
ZV_EXPORT void ZV_CFGXExitSub(void* handle) {
    try {
        UIProc::CfgxExitSub(handle);
    } catch (...) {
    }
}
ZV_EXPORT int ZV_CFGXGetControlStateSub(void* handle, int dialogId, int controlId) {
    return Guard(kFail, [&] { return UIProc::CfgxGetControlStateSub(handle, dialogId, controlId); });
}
ZV_EXPORT int ZV_CFGXSetControlStateSub(void* handle, int dialogId, int controlId, int state) {
    return Guard(kFail, [&] { return UIProc::CfgxSetControlStateSub(handle, dialogId, controlId, state); });
}
ZV_EXPORT int ZV_CFGXSetControlStateOnlySub(void* handle, int dialogId, int controlId, int state) {
    return Guard(kFail, [&] { return UIProc::CfgxSetControlStateOnlySub(handle, dialogId, controlId, state); });
}
ZV_EXPORT int ZV_CFGXSetFunctionStateSub(void* handle, int dialogId, int controlId, int state) {
    return Guard(kFail, [&] { return UIProc::CfgxSetFunctionStateSub(handle, dialogId, controlId, state); });
}
ZV_EXPORT int ZV_CFGXGetVersionStringSub(void* handle, WCHAR* buffer, int size, int index) {
    return Guard(kFail, [&] { return UIProc::CfgxGetVersionStringSub(handle, buffer, size, index); });
}
ZV_EXPORT int ZV_CFGXSetVersionStringSub(void* handle, const WCHAR* text, int index) {
    return Guard(kFail, [&] { return UIProc::CfgxSetVersionStringSub(handle, text, index); });
}
// Arguments go on exactly as they came, here as in the other exports, so checking the handle, the
// ids and the pointers is up to the implementation.
ZV_EXPORT int ZV_CFGXSetDefaultSub(void* handle, DWORD functionId, INT_PTR value, int valueKind, int count,
                                   int checkRules, int propagate) {
    return Guard(kFail, [&] {
        return UIProc::CfgxSetDefaultSub(handle, functionId, value, valueKind, count, checkRules, propagate);
    });
}
ZV_EXPORT int ZV_CFGXSetDefaultByDevmodeSub(void* handle, const WCHAR* printerName, const DEVMODEW* devmode) {
    return Guard(kFail, [&] { return UIProc::CfgxSetDefaultByDevmodeSub(handle, printerName, devmode); });
}
ZV_EXPORT int ZV_CFGXSaveSub(void* handle, const WCHAR* destination) {
    return Guard(kFail, [&] { return UIProc::CfgxSaveSub(handle, destination); });
}
ZV_EXPORT int DRVUICustomizeFunc(void* handle, int operation, DWORD number, INT_PTR pointer, int length,
                                 void* output, DWORD* outputSize, const DEVMODEW* devmode) {
    // The cast makes R int. With the bare enumerator R would be the enumeration, and the int that
    // UICustomize returns would not convert to it.
    return Guard(int(DDI::kCustomizeFailed), [&] {
        return DDI::UICustomize(handle, operation, number, pointer, length, output, outputSize, devmode);
    });
}

// A tool that binds an export by name gets no check from the compiler, so these lines tie each
// signature to its pointer type in toolexports.h. Changing one without the other stops the build.
// The three exports that set a state share one type.
static_assert(std::is_same_v<decltype(&ZV_CFGXInitSub), abi::CfgxInitSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXExitSub), abi::CfgxExitSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXGetControlStateSub), abi::CfgxGetControlStateSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXSetControlStateSub), abi::CfgxSetStateSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXSetControlStateOnlySub), abi::CfgxSetStateSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXSetFunctionStateSub), abi::CfgxSetStateSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXGetVersionStringSub), abi::CfgxGetVersionStringSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXSetVersionStringSub), abi::CfgxSetVersionStringSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXSetDefaultSub), abi::CfgxSetDefaultSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXSetDefaultByDevmodeSub), abi::CfgxSetDefaultByDevmodeSubFn>);
static_assert(std::is_same_v<decltype(&ZV_CFGXSaveSub), abi::CfgxSaveSubFn>);
static_assert(std::is_same_v<decltype(&DRVUICustomizeFunc), abi::UICustomizeFn>);
