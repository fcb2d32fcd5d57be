// UIProc::CUIPageResource: the UI resources of one printer model: the UI
// resource module (strings, dialogs, bitmaps) loaded from the file that the
// driver INI names, and the model's string data (the texts of every display
// language).  It is also a UI core's string source: the string with a number
// comes from the string data when it has it, else from the module's string
// table.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/xml/xml.h"
#include "ui/core/iuicore.h"
#include "ui/core/errortrap.h"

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

    // The string data document (elements "y", one "F" per language with "a"
    // the language id in 0x hexadecimal and "A" = "l" on the model's default,
    // one "E" per string with "a" the number and "w" the text) and the
    // language whose strings are wanted: 0 asks for the user's language.  The
    // document is read at the first lookup.  An empty path drops the data.
    void SetStringData(const std::u16string& path, LANGID language);
    // The language the string data answers in (0 when it has none).
    LANGID StringLanguage();

    // The UI string with that number (at most 519 characters); nonzero when
    // there is such a string, 0 otherwise (*out untouched).
    int GetString(DWORD id, std::u16string* out) override;

    HMODULE Module() const { return module_; }

private:
    bool LoadStringData();

    HMODULE module_ = nullptr;
    std::u16string stringPath_;
    LANGID wanted_ = 0;
    int stringState_ = 0;  // 0 not read yet, 1 read, -1 cannot be read
    zv::xml::Document strings_;
    zv::xml::Node language_;  // the "F" element of the chosen language
    LANGID languageId_ = 0;
};

}  // namespace UIProc
