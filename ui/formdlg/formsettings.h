// The print settings a form was made with (the 34-byte attribute block of a
// form file or of a printer's form record): shown as the nine information
// texts of the registration dialog, and put into a UI core so that the
// registration job prints with the form's own settings.
#pragma once

#include <array>
#include <string>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"

namespace UIProc {

// The fields of the block that the dialogs read (sign-extended 16-bit
// values where the block holds 16 bits).
struct FormSettings {
    LONG paperWidth = 0, paperLength = 0, printableWidth = 0, printableLength = 0, paperSizeId = 0;
    BYTE orientation = 0;
    LONG resolution = 0;
    BYTE colour = 0, colourMode = 0, pagesPerSheet = 0;
    LONG outputWidth = 0, outputLength = 0, outputSizeId = 0, zoom = 0;
};
FormSettings ReadFormSettingsBlock(const BYTE* block34);

// The string id of a colour-mode byte's text.
DWORD ColourModeTextId(BYTE mode);

// Where the texts come from (the UI resources): 1 with the text of an id.
class IFormStrings {
public:
    virtual ~IFormStrings() = default;
    virtual int GetString(DWORD id, std::u16string* out) = 0;
};

// The information field ids, in order, and their texts for a form file
// (its block and the date of its last write; a date of year 0 shows "-").
inline constexpr std::array<int, 9> kFormInfoFields = {19306, 19308, 19310, 19312, 19314,
                                                       19316, 19318, 19320, 19322};
std::array<std::u16string, 9> FormInfoTexts(UICore::IUICore* core, IFormStrings* strings, const FormSettings& form,
                                             int year, int month, int day);
// The display name of paper id of function 200 (its "j" string); 0 when the
// core or the item is missing.
int GetPaperName(UICore::IUICore* core, IFormStrings* strings, LONG paperId, std::u16string* out);

// The four model margins in 600-dpi dots: the first and third come off a
// width, the second and fourth off a length.
using ModelMargins = std::array<LONG, 4>;
// Puts a form's settings into the UI core (see the design notes of the form
// dialogs); folder and file become the texts of 622 and 698.  0 without a
// core, else 1.
int ApplyFormSettingsToCore(UICore::IUICore* core, const FormSettings& form, const ModelMargins& margins,
                            const WCHAR* folder, const WCHAR* file);

}  // namespace UIProc
