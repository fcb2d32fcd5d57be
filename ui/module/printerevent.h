// DDI::CZVPageDrvPrinterEventImp: DrvPrinterEvent of the configuration module.
// A printer that is created (Initialize) or connected to (AddConnection)
// gets its user files in printer data, its device properties, the settings
// store with the model's key, and the job arranger's elevation entry; the
// other events have nothing to do.
#pragma once

#include "ui/module/ddiimps.h"

namespace DDI {

// Family 5.
class CZVPageDrvPrinterEventImp : public IDrvPrinterEventImp {
public:
    // FALSE only when the printer opened but its information or the driver's
    // install name cannot be read; a printer that does not open gives TRUE.
    BOOL Initialize(LPWSTR printerName, ULONG flags) override;
    // The same for a connection "\\server\queue"; FALSE also when its UI
    // process manager cannot be made.
    BOOL AddConnection(LPWSTR printerName, ULONG flags) override;
    // TRUE.
    BOOL Delete(LPWSTR printerName, ULONG flags) override;
    BOOL DeleteConnection(LPWSTR printerName, ULONG flags) override;
    BOOL AttributesChanged(LPWSTR printerName, ULONG flags, LPARAM param) override;
    BOOL CacheDelete(LPWSTR printerName, ULONG flags) override;
    BOOL CacheRefresh(LPWSTR printerName, ULONG flags) override;
    BOOL ConfigurationChange(LPWSTR printerName, ULONG flags) override;
    BOOL ConfigurationUpdate(LPWSTR printerName, ULONG flags) override;
};

}  // namespace DDI
