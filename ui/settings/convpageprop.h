// CConvPageProp: the printer-side converter between the 953-byte device
// property record ("ZVDeviceProperty", the printer's equipment and
// printer-wide settings) and a UI core.  The record is packed and
// little-endian; the renderer reads the same record.
#pragma once

#include <array>

#include "platform/base/types.h"
#include "ui/core/settingsfiles.h"
#include "ui/settings/convdata.h"

namespace DeviceProperty {
inline constexpr size_t kCapacity = 31;      // u32
inline constexpr size_t kList900A = 35;      // u16 count, 10 x u16
inline constexpr size_t kList900B = 57;
inline constexpr size_t kList906A = 79;
inline constexpr size_t kList906B = 101;
inline constexpr size_t kListEntries = 10;
inline constexpr size_t kVisibleSources = 123;  // u16
inline constexpr size_t kSourceTable = 901;     // 6 x {id, bl, bm, bn} u16
inline constexpr size_t kSourceEntries = 6;
}  // namespace DeviceProperty

class CConvPageProp : public CConvData {
public:
    CConvPageProp();
    ~CConvPageProp() override = default;

    int ConvertStandardField(DWORD, BYTE*, int, LONG, const DWORD*, int, int) override { return 1; }
    int ConvertNibbleField(DWORD fid, BYTE* record, int direction, DWORD index, DWORD offset, int mode) override;
    size_t RecordSize() const override { return kDevicePropertySize; }

    // Fills the UI core from a record (null: nothing is done, 1).  0 without
    // a core or when a conversion failed.
    int SetDevicePropertyToUICore(const BYTE* record, UICore::IUICore* core);
    // Builds a record from the UI core (mode 0 current items, 1 the model's
    // defaults) into out (953 bytes).  0 without a core.
    int GetDeviceProperty(BYTE* out, UICore::IUICore* core, int mode);
    int ConvertProperty(DWORD fid, BYTE* record, int direction, int mode);

private:
    int ConvertSources(BYTE* record, int direction);
    int ConvertCapacity(DWORD fid, BYTE* record, int direction, int mode);
    int ConvertLists(DWORD fid, BYTE* record, int direction);

    std::array<BYTE, kDevicePropertySize> image_{};
    const ConvItemMap* items_;  // the device-property rows' kept lookup
};

// Applies the printer's stored device properties to a core.  0 for a null
// core or when the stored record cannot be applied; 1 when applied or when
// the printer has no readable record.
int LoadDevicePropertyToCore(UICore::IUICore* core, HANDLE printer);
