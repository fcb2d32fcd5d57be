// UIProc::CDataMgr: the data manager of one DDI call.  It opens the printer's
// UI core for a call type, fills it from the printer's device properties and
// a DEVMODE, and hands back the DEVMODE converter that writes the core out.
// Every entry point that needs a filled UI core makes one, uses it and
// destroys it; nothing is kept between calls.
#pragma once

#include "platform/base/types.h"
#include "ui/core/inireader.h"
#include "ui/core/iuicore.h"
#include "ui/manager/uicoremgr.h"
#include "ui/settings/convpagedev.h"
#include "ui/settings/convpageprop.h"

namespace UIProc {

// A printer name is short when its ANSI form has at most this many bytes.
inline constexpr size_t kShortPrinterNameBytes = 100;

class CDataMgr {
public:
    CDataMgr() = default;
    virtual ~CDataMgr() = default;
    CDataMgr(const CDataMgr&) = delete;
    CDataMgr& operator=(const CDataMgr&) = delete;

    // Opens the UI core of the printer for the call type and fills it from
    // the printer's device properties and the DEVMODE (or null).  Unless
    // keepDeviceProperties is set or the DEVMODE is not the driver's, the
    // overlay forms of the printer become paper sources first
    // (RefreshResidentFormItems).
    // 1, or 0 when the printer or its model cannot be opened or a step failed.
    int Initialize(HANDLE printer, const DEVMODEW* devmode, int callType, int keepDeviceProperties);

    int Initialized() const { return initialized_; }
    UICore::IUICore* Core() { return manager_.Core(); }
    CConvPageDev& DevmodeConverter() { return conv_; }
    CConvPageProp& PropertyConverter() { return prop_; }
    UserIF::CUICoreManager& Manager() { return manager_; }
    // Whether the last Initialize found a "ZVDeviceProperty" record.
    bool HadDeviceProperties() const { return hadDeviceProperties_; }

private:
    // Destroyed in reverse order: the converter before the core it points at.
    UserIF::CUICoreManager manager_;
    CNamePageAnswer ini_;
    CConvPageDev conv_;
    CConvPageProp prop_;
    int initialized_ = 0;
    bool hadDeviceProperties_ = false;
};

// True when the printer name in the ANSI code page has at most 100 bytes.
bool IsPrinterNameShort(const WCHAR* printerName);

}  // namespace UIProc
