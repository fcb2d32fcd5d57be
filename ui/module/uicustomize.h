// DRVUICustomizeFunc: another program reads and changes a few settings of a
// printer by setting number and value code, without the driver UI, and gets
// the resulting DEVMODE.  The handle (CUICustomFunc) holds the open printer
// and one data manager of call type 28; the module keeps a table of the
// live handles, so a null, freed or foreign handle gives 1 and is never
// followed.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"
#include "ui/datamgr/datamgr.h"

namespace DDI {

enum UICustomizeResult : int {
    kCustomizeOk = 0,
    kCustomizeFailed = 1,
    kCustomizeBufferSize = 2,
    kCustomizeUnsupported = 3,
    kCustomizeUnavailable = 4,
};

enum UICustomizeOperation : int {
    kCustomizeOpen = 0,
    kCustomizeRebuild = 1,
    kCustomizeGetDevmode = 2,
    kCustomizeListAvailable = 3,
    kCustomizeListAll = 4,
    kCustomizeGetValue = 5,
    kCustomizeSetValue = 6,
    kCustomizeClose = 8,
};

// The interface version that operation 5 gives for setting 100.
inline constexpr DWORD kCustomizeVersion = 0x20000;
inline constexpr DWORD kCustomizeVersionSetting = 100;
// The longest printer name operation 0 takes, in bytes (260 characters).
inline constexpr int kCustomizeNameBytes = 520;

class CUICustomFunc {
public:
    CUICustomFunc() = default;
    virtual ~CUICustomFunc();
    CUICustomFunc(const CUICustomFunc&) = delete;
    CUICustomFunc& operator=(const CUICustomFunc&) = delete;

    HANDLE printer = nullptr;
    std::unique_ptr<UIProc::CDataMgr> data;
};

// The availability (0 available, 1 disabled, 2 hidden) of an item of the
// functions 994 and 993 by their rules over 500, 806, 807 and 820.
int CustomizeRuleAvailability(UICore::IUICore* core, DWORD function, DWORD itemId);

int UICustomize(void* handle, int operation, DWORD number, INT_PTR pointer, int length, void* output,
                DWORD* outputSize, const DEVMODEW* devmode);

}  // namespace DDI
