// UIProc::CDataMgr: the data manager of one DDI call.  It opens the printer's
// UI core for a call type, fills it from the printer's device properties and
// a DEVMODE, and hands back the DEVMODE converter that writes the core out.
// Every entry point that needs a filled UI core makes one, uses it and
// destroys it; nothing is kept between calls.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "ui/core/inireader.h"
#include "ui/core/iuicore.h"
#include "ui/manager/uicoremgr.h"
#include "ui/settings/convpagedev.h"
#include "ui/datamgr/stampobjects.h"
#include "ui/settings/convpageprop.h"

namespace UIProc {

// A printer name is short when its ANSI form has at most this many bytes.
inline constexpr size_t kShortPrinterNameBytes = 100;

class CDataMgr {
public:
    CDataMgr() = default;
    virtual ~CDataMgr();
    CDataMgr(const CDataMgr&) = delete;
    CDataMgr& operator=(const CDataMgr&) = delete;

    // Opens the UI core of the printer for the call type and fills it from
    // the printer's device properties and the DEVMODE (or null), in this
    // order: the creator prepared with the printer, the call type, the data
    // file, the template file and the selector, and its cores made; call type
    // 25 selects item 2 of 587; the user's UI language from the settings
    // store when none is given; the UI resources attached (attachVisit lets
    // the core visit the model UI record, attachAsData loads the resource
    // module as data) and made the core's listener; unless
    // keepDeviceProperties is set or the DEVMODE is not the driver's, the
    // form files of the forms folder become paper sources
    // (RefreshResidentFormItems); for call types 0 and 24, without a printer
    // or with both stamp functions 210 and 211, the stamp objects, and the
    // items of 239 and 238 copied into 211 and 210; the UI language as the
    // item of 251; the device properties ("ZVDeviceProperty"; not read when
    // keepDeviceProperties is set and the printer's CONFIG_UPDATE_FLAG_PRNTPROP
    // holds 1); the DEVMODE; 551 = 2 for a printer name that is not short.
    // 1, or 0 when the printer or its model cannot be opened or a step failed.
    int Initialize(HANDLE printer, const DEVMODEW* devmode, int callType, int keepDeviceProperties,
                   const WCHAR* dataFile = nullptr, const WCHAR* templateFile = nullptr, DWORD selector = 0,
                   LANGID language = 0, int attachVisit = 0, int attachAsData = 1);

    // 1 when the printer name in the ANSI code page has at most 100 bytes; 0
    // without printer information or when the name cannot be converted.
    int IsPrinterNameShort() const;

    int Initialized() const { return initialized_; }
    UICore::IUICore* Core() { return manager_.Core(); }
    CConvPageDev& DevmodeConverter() { return conv_; }
    CConvPageProp& PropertyConverter() { return prop_; }
    UserIF::CUICoreManager& Manager() { return manager_; }
    // Whether the last Initialize found a "ZVDeviceProperty" record.
    bool HadDeviceProperties() const { return hadDeviceProperties_; }
    // Whether it read the record at all (the keep flag may skip it).
    bool ReadDeviceProperties() const { return readDeviceProperties_; }
    // The stamp objects (null unless Initialize made them).
    IStampManager* StampManager(int mode) const { return stampManagers_[mode == 0 ? 0 : 1].get(); }
    IStampPage* StampPage() const { return stampPage_.get(); }

private:
    // The UI resources as the core's listener: told of every selection.
    class CResourceListener : public UICore::IFunctionChangeSink {
    public:
        CUIPageResource* resources = nullptr;
        int OnFunctionChanged(DWORD, UICore::CCoreBaseInfo*) override { return resources != nullptr ? 1 : 0; }
    };
    void DropStampObjects();

    // Destroyed in reverse order: the converter before the core it points at;
    // the stamp objects go first (the destructor drops them explicitly).
    UserIF::CUICoreManager manager_;
    CResourceListener listener_;
    CNamePageAnswer ini_;
    CConvPageDev conv_;
    CConvPageProp prop_;
    std::unique_ptr<IStampManager> stampManagers_[2];
    std::unique_ptr<IStampPage> stampPage_;
    int initialized_ = 0;
    bool hadDeviceProperties_ = false;
    bool readDeviceProperties_ = false;
};

// True when the printer name in the ANSI code page has at most 100 bytes
// (also for a null name or one that cannot be converted: nothing to refuse).
bool IsPrinterNameShort(const WCHAR* printerName);

}  // namespace UIProc
