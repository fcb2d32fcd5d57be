// PTUICore::CUICoreBinding: the printer of one PrintTicket call, bound to the
// driver's data manager (which builds the UI core, the DEVMODE converter and
// the UI strings for the printer) and to the provider UI core over them.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "ui/datamgr/datamgr.h"
#include "ui/printticket/convdev.h"
#include "ui/printticket/ptuicore.h"

namespace PTUICore {

// The call type of the PrintTicket provider.
inline constexpr int kPrintTicketCallType = 20;

class CUICoreBinding {
public:
    CUICoreBinding() = default;
    ~CUICoreBinding();
    CUICoreBinding(const CUICoreBinding&) = delete;
    CUICoreBinding& operator=(const CUICoreBinding&) = delete;

    // Makes and initialises the data manager for the printer, the DEVMODE
    // (or null) and the call type, then the provider UI core.  1, or 0 (the
    // data manager is then gone).
    int Bind(HANDLE printer, const DEVMODEW* devmode, int callType);
    // A converter for one conversion, or null without a data manager.
    std::unique_ptr<ConvDev::CConvDev> CreateConverter();

    HANDLE Printer() const { return printer_; }
    UIProc::CDataMgr* DataManager() const { return dataMgr_.get(); }
    CUICore* ProviderCore() const { return core_.get(); }

private:
    HANDLE printer_ = nullptr;
    std::unique_ptr<UIProc::CDataMgr> dataMgr_;
    std::unique_ptr<CUICore> core_;
};

}  // namespace PTUICore
