// zvrender's lifecycle hooks: the PDEV, its surface and the binding of the
// spooler hook module. The C entry layer (entry.cpp) exports and tables them.
#pragma once

#include "platform/gdi/ddi.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR logAddress, ULONG cPat, HSURF* patterns, ULONG cjCaps, ULONG* caps,
                  ULONG cjDevInfo, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName, HANDLE printer);
void CompletePDEV(DHPDEV dhpdev, HDEV hdev);
void DisablePDEV(DHPDEV dhpdev);
HSURF EnableSurface(DHPDEV dhpdev);
void DisableSurface(DHPDEV dhpdev);
BOOL ResetPDEV(DHPDEV oldPdev, DHPDEV newPdev);

// The spooler hook module (INI key UMDModule) bound through its ZvEnable; 1,
// or 0 when it cannot be loaded or has no ZvEnable (nothing stays loaded).
int BindSpoolModule(RenderPDEV* pdev);

// The 953-byte device-property block of the printer: its "ZVDeviceProperty"
// value when it is exactly 953 bytes, else the UI module's default. False when
// neither is there.
bool ReadDeviceProperty(HANDLE printer, const char* iniPath, BYTE out[kDevicePropertySize]);

}  // namespace zvrender
