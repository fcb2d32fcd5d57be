// DDI::CZVPageDDI: the entry object of this driver: the DEVMODE size and the
// implementation object of each family.
#pragma once

#include "ui/module/commonddi.h"

namespace DDI {

class CZVPageDDI : public CZVCommonDDI {
public:
    // 7000: the driver's DEVMODE (220 public and 6,780 private bytes).
    HRESULT GetDevmodeSize(DWORD* size) override;
    HRESULT CreateImplementation(DWORD id, IDDIImplementation** out) override;
};

// zvui's own module handle, found from an address inside it when first asked
// (the loader runs no entry point).
HMODULE ModuleInstance();

}  // namespace DDI
