// DeviceCapabilities: what a printer's driver tells an application about the
// printer, asked through the spooler's client.  The printer is opened, the
// driver's configuration module (pConfigFile of its DRIVER_INFO_2) is loaded
// and its DrvDeviceCapabilities answers; the module is freed again.
//
// pOutput receives as many entries as the answer counts; an application asks
// with a null pOutput first and then hands a buffer of that many entries.
// The answer is the count (or the capability's value), or GDI_ERROR (all 32
// bits set, -1 as an int) with the last error set: ERROR_INVALID_PRINTER_NAME
// for a printer that cannot be opened, ERROR_NOT_SUPPORTED for a driver
// without a configuration module or without the export.
#pragma once

#include "platform/base/types.h"

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                        const DEVMODEW* pDevMode);
// The narrow form: device name and port in the ANSI code page.  Names come
// back as the driver writes them (UTF-16 in the wide form's entry sizes).
int DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR pPort, WORD fwCapability, LPSTR pOutput, const DEVMODEA* pDevMode);
