// The confirmation of the form settings: the job's current settings against
// those of the front and the back form, as the rows of the confirmation
// dialog's list view (only the settings that differ).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"
#include "ui/formdlg/formsettings.h"

namespace UIProc {

// The current settings as the form blocks hold them.
struct CurrentFormSettings {
    int16_t paper = 0, orientation = 0, colour = 0, resolution = 0, colourMode = 0, zoom = 0, output = 0;
    uint8_t pagesPerSheet = 0;
};
int ReadCurrentSettings(UICore::IUICore* core, CurrentFormSettings* out);

// Difference bits, in the order of the rows.
inline constexpr DWORD kDiffPaper = 0x2, kDiffOrientation = 0x1, kDiffColour = 0x8, kDiffResolution = 0x100,
                       kDiffColourMode = 0x40, kDiffZoom = 0x20, kDiffOutput = 0x4, kDiffPages = 0x10;
DWORD CompareSettings(const CurrentFormSettings& current, const FormSettings& form);

// One row: the label (column 0), the current setting (1), the front's (2)
// and the back's (3); a cell left out is marked absent.
struct ConfirmRow {
    std::array<std::u16string, 4> cells;
    std::array<bool, 4> present{};
};
// The rows for the bits set in either set.
std::vector<ConfirmRow> ConfirmRows(UICore::IUICore* core, IFormStrings* strings, const CurrentFormSettings& current,
                                    const FormSettings& front, DWORD frontBits, const FormSettings& back,
                                    DWORD backBits);

// The column titles and widths.
inline constexpr DWORD kConfirmColumnTitles[4] = {60174, 60175, 60176, 60177};
inline constexpr int kConfirmColumnWidths[4] = {115, 100, 100, 100};

}  // namespace UIProc
