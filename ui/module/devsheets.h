// The printer property sheet (family 3): the printer's equipment and
// printer-wide settings, stored as its device properties
// ("ZVDeviceProperty", 953 bytes) when every page applied.
#pragma once

#include "ui/module/ddiimps.h"

namespace DDI {

class CZVPageDrvDevicePropertySheetsImp : public IDrvDevicePropertySheetsImp {
public:
    LONG Init(PROPSHEETUI_INFO* info, LPARAM init) override;
    LONG GetInfoHeader(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) override;
    // -1 without a UI core, or when the device properties were not stored
    // (the user's printer settings would be lost).
    LONG SetResult(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) override;
    LONG Destroy(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) override;
    LONG GetIcon(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) override;
};

}  // namespace DDI
