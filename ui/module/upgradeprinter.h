// DDI::CZVPageDrvUpgradePrinterImp: DrvUpgradePrinter of the configuration
// module.  When a printer moves to this driver it gets the model's default
// device properties unless it has its own.
#pragma once

#include "platform/base/types.h"
#include "ui/module/ddiimps.h"

namespace DDI {

// Family 15.
class CZVPageDrvUpgradePrinterImp : public IDrvUpgradePrinterImp {
public:
    // Level 1 only; info starts with the printer name (a wide-text pointer,
    // then the old driver folder).  FALSE for another level or a null info;
    // TRUE otherwise, also when the printer cannot be opened (a name
    // "printer,suffix" is tried once more as "printer").
    BOOL DrvUpgradePrinter(DWORD level, LPBYTE info) override;
};

}  // namespace DDI
