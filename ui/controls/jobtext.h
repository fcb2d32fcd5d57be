// The job texts: edits of the confidential job's user name and password.
// CReserveJobText reads the item's character class ("q"); CUserJobText
// allows printable ASCII (class 1) or letters and digits (class 2) and only
// texts the ANSI code page holds; CPasswordText allows digits (class 0) or
// printable ASCII (class 1) and always shows '*' for every character.  The
// password reaches the UI core but nothing that is shown, logged or drawn.
// CPasswordTextTmpl keeps either edit shown and enabled whatever the rules.
#pragma once

#include "ui/controls/text.h"

namespace UIProc {

class CReserveJobText : public CText {
public:
    CReserveJobText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int Initialize() override;
    virtual void SetCharClass(LONG charClass) = 0;  // 18
};

class CUserJobText : public CReserveJobText {
public:
    using CReserveJobText::CReserveJobText;
    void SetCharClass(LONG charClass) override;
    // The text comes back unchanged through the ANSI code page.
    int IsValidText(const std::u16string& text) override;
};

class CPasswordText : public CReserveJobText {
public:
    using CReserveJobText::CReserveJobText;
    void SetCharClass(LONG charClass) override;
};

template <class Base>
class CPasswordTextTmpl : public Base {
public:
    CPasswordTextTmpl(CPsDlgObj* owner, int controlId) : Base(owner, controlId) {}
    int MapState(int) override { return kStateShown; }
};

// The model language that keeps the job texts from refreshing the dialog.
inline constexpr WORD kJapaneseLanguage = 0x411;

}  // namespace UIProc
