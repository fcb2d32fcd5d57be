// Shared by the sources of the printer-driver side of the graphics interface:
// the table of surfaces, palettes and devices, and the printer DC's record of
// its graphics module.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/banding.h"
#include "platform/gdi/ddi.h"

namespace zv::gdi {

// The lock of the services' table; never held while a module's hook runs.
std::mutex& DdiLock();

// A device: what EngAssociateSurface hands to the surfaces of a printer DC.
struct DdiDevice {
  DHPDEV dhpdev = nullptr;
  // The module's DrvCopyBits, through which the interface hands back what it
  // drew for the device (a halftoned tile), and the halftone output format
  // of its GDIINFO (HT_FORMAT_1BPP: black and white pixels).
  PFN copyBits = nullptr;
  ULONG halftoneFormat = 0;
  // The module's DrvBitBlt, through which the services hand back what they
  // were asked to draw on the device surface in pieces the module can take
  // (a mask blit as one blit per raster operation under the mask's region).
  PFN bitBlt = nullptr;
};
// New device handle / lookup / removal (under DdiLock).
HDEV NewDevice();
DdiDevice* FindDevice(HDEV h);
void RemoveDevice(HDEV h);
// The surface's SURFOBJ (under DdiLock), or null.
SURFOBJ* FindSurfaceObject(HSURF h);

struct GraphicsModule;

// A printer DC's graphics module and device.
struct DriverDc {
  GraphicsModule* module = nullptr;
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  HSURF surface = nullptr;
  HSURF patterns[HS_DDI_MAX] = {};
  GDIINFO gdiInfo{};
  DEVINFO devInfo{};
  bool documentOpen = false;
  std::u16string documentName;  // of the open document (a reset starts it again on the new PDEV)
  DWORD jobId = 0;
  Journal journal;  // the page's drawing calls on a banding surface
};

// Loads and enables the printer's graphics module for a new printer DC.
// Returns the record, or null: *notModule true when the printer's driver file
// is no graphics module (the DC then keeps a plain spooler job), false when
// enabling failed (the last error tells why; nothing stays loaded).
std::shared_ptr<DriverDc> EnablePrinterDriver(HANDLE printer, const std::vector<BYTE>& devmode, LPCWSTR device,
                                              bool* notModule);
// DrvDisableSurface, DrvDisablePDEV and, for the module's last DC,
// DrvDisableDriver and FreeLibrary.
void DisablePrinterDriver(DriverDc& d);
// ResetDCW: a second PDEV on the new DEVMODE, DrvResetPDEV (old, new), the
// old surface and PDEV disabled, then the new PDEV completed and its surface
// enabled. False (the DC keeps its old PDEV) when the new PDEV is refused or
// the reset fails.
bool ResetPrinterDriver(DriverDc& d, HANDLE printer, const std::vector<BYTE>& devmode, LPCWSTR device);
// The module's hook of the index when the surface's hook mask lets drawing
// calls reach it (hookBit 0: always), else null; and the surface's SURFOBJ.
PFN DriverHook(const DriverDc& d, ULONG index, FLONG hookBit);
SURFOBJ* DriverSurfaceObject(const DriverDc& d);
BOOL DriverStartDoc(DriverDc& d, LPCWSTR docName, DWORD jobId);
BOOL DriverEndDoc(DriverDc& d, FLONG fl);
BOOL DriverStartPage(DriverDc& d);
BOOL DriverSendPage(DriverDc& d);

// The HALFTONE stretch's dither: true when the colour (red in bits 16-23)
// becomes a white pixel at device position x, y.
bool HalftoneWhite(uint32_t colour, LONG x, LONG y);

}  // namespace zv::gdi
