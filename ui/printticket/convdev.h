// ConvDev::CConvDev: one conversion between a 7,000-byte driver DEVMODE and
// the UI core of the PrintTicket provider's binding, through the DEVMODE
// converter of the driver's data manager.  Made for one conversion.
#pragma once

#include "platform/base/types.h"
#include "ui/core/iuicore.h"
#include "ui/settings/convpagedev.h"

namespace ConvDev {

class IConvDev {
public:
    virtual ~IConvDev() = default;
    // The core's current settings into block (size must be 7,000).  Nonzero on success.
    virtual int GetDevmodeFromUICore(BYTE* block, DWORD size) = 0;
    // A DEVMODE (null: nothing to do, 1) of size 7,000 into the core.
    virtual int SetDevmodeToUICore(const BYTE* devmode, DWORD size) = 0;
};

class CConvDev : public IConvDev {
public:
    CConvDev(CConvPageDev* conversion, UICore::IUICore* core) : conv_(conversion), core_(core) {}
    int GetDevmodeFromUICore(BYTE* block, DWORD size) override;
    int SetDevmodeToUICore(const BYTE* devmode, DWORD size) override;

private:
    CConvPageDev* conv_;
    UICore::IUICore* core_;
};

}  // namespace ConvDev
