// DDI::CZVPageDrvDeviceCapabilitiesImp: the driver's device-capabilities
// object.  Callers make one for a single query and destroy it at once.  Each
// query opens the printer's UI core with the functions it needs.
#pragma once

#include "platform/base/types.h"

namespace DDI {

// The DEVMODE field bits a field mask is made of.
inline constexpr DWORD kDmOrientation = 0x1;
inline constexpr DWORD kDmPaperSize = 0x2;
inline constexpr DWORD kDmPaperLength = 0x4;
inline constexpr DWORD kDmPaperWidth = 0x8;
inline constexpr DWORD kDmCopies = 0x100;
inline constexpr DWORD kDmDefaultSource = 0x200;
inline constexpr DWORD kDmPrintQuality = 0x400;
inline constexpr DWORD kDmColor = 0x800;
inline constexpr DWORD kDmDuplex = 0x1000;
inline constexpr DWORD kDmCollate = 0x8000;

class IDrvDeviceCapabilitiesImp {
public:
    virtual ~IDrvDeviceCapabilitiesImp() = default;
    // The DEVMODE field mask of the printer (the three middle arguments are
    // not used); 0 without a printer or when its UI core cannot be opened.
    virtual DWORD DCFields(HANDLE printer, const WCHAR* device, WORD capability, void* output,
                           const DEVMODEW* devmode) = 0;
};

class CZVPageDrvDeviceCapabilitiesImp : public IDrvDeviceCapabilitiesImp {
public:
    DWORD DCFields(HANDLE printer, const WCHAR* device, WORD capability, void* output,
                   const DEVMODEW* devmode) override;
};

}  // namespace DDI
