/*
 * Limits what can be typed into the job text edits and checks user names against the ANSI code
 * page. CReserveJobText::Initialize reads the character class from the bound item and passes it to
 * the derived SetCharClass before CText::Initialize runs. Without a binding that step is skipped
 * and no ranges are added.
 */
#include "ui/controls/jobtext.h"

#include <vector>

#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/ddi/logprinter.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

int CReserveJobText::Initialize() {
    if (binding_ != nullptr) {
        CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
        WORD language = 0;
        if (manager != nullptr) {
            CLogPrinter& model = manager->LogPrinter();
            model.Load(binding_->Core());
            language = model.wLangID;
        }
        // Without a manager the language stays 0, which counts as not Japanese and so sets
        // keepSelection_ as well.
        if (language != kJapaneseLanguage) keepSelection_ = 1;
        SetCharClass(ItemAttribute(u"q"));
    }
    return CText::Initialize();
}

void CUserJobText::SetCharClass(LONG charClass) {
    // Class 1 starts at 0x21, so a space (0x20) is outside it; '-' (0x2D) is in class 1 but not in
    // class 2. Another class returns before the range mode is set.
    if (charClass == 1) {
        AddCharRange(0x21, 0x7E);
    } else if (charClass == 2) {
        AddCharRange(u'0', u'9');
        AddCharRange(u'A', u'Z');
        AddCharRange(u'a', u'z');
    } else {
        return;
    }
    SetRangeMode(1);
}

int CUserJobText::IsValidText(const std::u16string& text) {
    // The conversion below fails for a length of 0, so without this line an empty text would be
    // refused.
    if (text.empty()) return 1;
    const int n = int(text.size());
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return 0;
    std::vector<char> ansi(static_cast<size_t>(bytes), 0);
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, ansi.data(), bytes, nullptr, nullptr) != bytes)
        return 0;
    const int back = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
    if (back <= 0) return 0;
    std::u16string wide(size_t(back), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, wide.data(), back) != back) return 0;
    // With code page 1252 a kanji becomes the default character '?', comes back as '?' and differs
    // from the text, giving 0.
    return wide == text ? 1 : 0;
}

// The class numbers differ from CUserJobText: 0 means digits here, and 2 adds no range.
void CPasswordText::SetCharClass(LONG charClass) {
    if (charClass == 0) {
        AddCharRange(u'0', u'9');
        SetRangeMode(1);
    } else if (charClass == 1) {
        AddCharRange(0x21, 0x7E);
        SetRangeMode(1);
    }
    // Whatever the class: the box shows '*' for every character.
    SendMessageW(GetCtrlHwnd(), EM_SETPASSWORDCHAR, WPARAM(u'*'), 0);
}

}  // namespace UIProc
