// UIProc::CUIPageResource: the UI resources of one printer model, here the
// UI resource module (strings, dialogs, bitmaps) loaded from the file that
// the driver INI names.  It is also a UI core's string source: the string
// with a number comes from the module's string table.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"
#include "ui/ddi/errortrap.h"

namespace UIProc {

// Longest UI string answered, in characters.
inline constexpr int kUIStringMax = 519;

class CUIPageResource : public CErrorTrap, public UICore::IStringSource {
public:
    CUIPageResource() = default;
    ~CUIPageResource() override;
    CUIPageResource(const CUIPageResource&) = delete;
    CUIPageResource& operator=(const CUIPageResource&) = delete;

    // Loads the UI resource module: as a data file (no code runs) when
    // dataFile is nonzero, else as an ordinary module.  A module loaded
    // before is freed first.  1 when loaded, else 0.
    virtual int Load(const WCHAR* modulePath, int dataFile);

    // The UI string with that number (at most 519 characters); nonzero when
    // there is such a string, 0 otherwise (*out untouched).
    int GetString(DWORD id, std::u16string* out) override;

    HMODULE Module() const { return module_; }

private:
    HMODULE module_ = nullptr;
};

}  // namespace UIProc
