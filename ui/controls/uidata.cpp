/*
 * Connects a control to its function: Initialize resolves the core, the page data and the function
 * id, and the other methods work from these. A selection goes through SelectItem, which leaves a
 * refusing rule's message in pending_ for CheckMessages to show later. For a multi-select function
 * entries_ holds the links to the on/off functions, and its mere presence switches GetCurrentItem
 * to walking them. Item and message pointers are borrowed; nothing here frees them.
 */
#include "ui/controls/uidata.h"

#include "platform/window/menu.h"
#include "ui/core/coreelements.h"
#include "ui/core/iuicore.h"
#include "ui/core/uicore.h"
#include "ui/ddi/dependdata.h"
#include "ui/ddi/pagedata.h"
#include "ui/ddi/uipageresource.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {
LONG AttrInt(const UICore::CCoreBaseInfo* element, const WCHAR* tag, const WCHAR* name) {
    LONG v = 0;
    return element != nullptr && element->GetAttributeInt(tag, name, &v) ? v : 0;
}
}  // namespace

CUIData::~CUIData() = default;

UICore::CUICore* CUIData::XmlCore() const { return dynamic_cast<UICore::CUICore*>(core_); }

std::u16string CUIData::String(DWORD id) {
    std::u16string text;
    if (resources_ != nullptr && id != 0) resources_->GetString(id, &text);
    return text;
}

int CUIData::Initialize(DWORD controlId, CPsDlgObj* owner) {
    controlId_ = controlId;
    CControlMgr* manager = owner != nullptr ? owner->GetControlManager() : nullptr;
    CUIProcMgr* ui = manager != nullptr ? manager->Manager() : nullptr;
    if (manager != nullptr) dialogId_ = manager->GetDialogTemplateID();
    // Without a manager the binding still counts as set up: core_ stays null and functionId_ 0,
    // and the later methods have to test for that.
    if (ui == nullptr) return 1;
    core_ = ui->Core();
    pageData_ = &ui->PageData();
    depend_ = &ui->DependData();
    resources_ = &ui->Resources();
    functionId_ = pageData_->GetControlData(controlId).functionId;
    UICore::CUICore* xml = XmlCore();
    // entries_ is made only for a function of kind 1 over an XML core. It keeps the order of the
    // items, which is the order FindSelectedEntry walks.
    if (functionId_ != 0 && core_ != nullptr && core_->GetFunctionKind(functionId_) == 1 && xml != nullptr) {
        entries_ = std::make_unique<std::vector<Entry>>();
        std::vector<UICore::CCoreItemInfo*> items;
        xml->GetItems(functionId_, items);
        for (UICore::CCoreItemInfo* item : items)
            entries_->push_back({DWORD(AttrInt(item, nullptr, u"g")), DWORD(AttrInt(item, nullptr, u"a"))});
    }
    return 1;
}

int CUIData::SelectItem(UICore::CCoreBaseInfo* item, int propagate) {
    UICore::CUICore* xml = XmlCore();
    if (item == nullptr || xml == nullptr || xml->FindFunction(functionId_) == nullptr) return 0;
    // A selection that succeeds forgets an older refusal, so that a later
    // failure of another kind shows no stale message.
    UICore::CCoreBaseInfo* message = nullptr;
    const int ok = xml->SelectItem(functionId_, item, &message, propagate == 1 ? 1 : 0, 0, 1);
    pending_ = ok ? nullptr : message;
    return ok ? 1 : 0;
}

int CUIData::SelectItemById(DWORD itemId, int propagate) {
    UICore::CUICore* xml = XmlCore();
    if (xml == nullptr) {
        // Over the common face: select by id, no message.
        return core_ != nullptr && functionId_ != 0 && core_->SelectItemById(functionId_, itemId, propagate == 1, 0) ? 1 : 0;
    }
    UICore::CCoreBaseInfo* item = xml->FindItem(functionId_, itemId);
    if (item == nullptr) {
        // An unknown id is no rule's refusal, so an earlier message must not be shown for it.
        pending_ = nullptr;
        return 0;
    }
    return SelectItem(item, propagate);
}

int CUIData::GetItemText(UICore::CCoreBaseInfo* item, std::u16string* out) {
    if (item == nullptr || out == nullptr) return 0;
    // A nonzero "j" settles the text; the child "y" is not tried after it, even if the resource
    // string is empty.
    const LONG j = AttrInt(item, nullptr, u"j");
    if (j != 0) {
        *out = String(DWORD(j));
        return 1;
    }
    const UICore::CCoreBaseInfo* y = item->FindChild(u"y");
    *out = y != nullptr ? y->Text() : std::u16string();
    return 1;
}

int CUIData::GetItemExtraText(UICore::CCoreBaseInfo* item, std::u16string* out) {
    const UICore::CCoreBaseInfo* z = item != nullptr ? item->FindChild(u"z") : nullptr;
    if (z == nullptr || out == nullptr) return 0;
    *out = z->Text();
    return 1;
}

UICore::CCoreBaseInfo* CUIData::GetCurrentItem() {
    // The item returned here belongs to a linked function, not to the bound one; its "e" names the
    // entry it stands for.
    if (entries_ != nullptr) return FindSelectedEntry(nullptr);
    UICore::CUICore* xml = XmlCore();
    return xml != nullptr && functionId_ != 0 ? xml->GetCurrentItem(functionId_) : nullptr;
}

UICore::CCoreBaseInfo* CUIData::FindSelectedEntry(UICore::CCoreBaseInfo* previous) {
    UICore::CUICore* xml = XmlCore();
    if (entries_ == nullptr || xml == nullptr) return nullptr;
    size_t at = 0;
    if (previous != nullptr) {
        // Resumes after the entry that previous came from, found by its "e". With entries 1, 2 and
        // 3, of which the functions of 1 and 3 are on, null gives the item for 1, that one gives
        // the item for 3, and that one gives null. An "e" that matches no entry also ends the
        // walk.
        const DWORD e = DWORD(AttrInt(previous, nullptr, u"e"));
        while (at < entries_->size() && (*entries_)[at].itemId != e) ++at;
        if (at < entries_->size()) ++at;
    }
    for (; at < entries_->size(); ++at) {
        const DWORD linked = (*entries_)[at].linkedFunction;
        // A link to the function itself would select nothing new.
        if (linked == functionId_) continue;
        UICore::CCoreBaseInfo* current = xml->GetCurrentItem(linked);
        if (current == nullptr) return nullptr;
        if (AttrInt(current, nullptr, u"a") == 1) return current;
    }
    return nullptr;
}

// Appends to out without clearing it: the "M" elements under the "R" children of the value's item
// whose rules hold at the moment. An unknown value adds nothing.
void CUIData::CollectMessages(DWORD functionId, DWORD value, std::vector<UICore::CCoreBaseInfo*>* out) {
    UICore::CUICore* xml = XmlCore();
    UICore::CCoreBaseInfo* item = xml != nullptr ? xml->FindItem(functionId, value) : nullptr;
    if (item == nullptr || out == nullptr) return;
    for (UICore::CCoreBaseInfo* r : item->Children()) {
        if (!r->HasTag(u"R")) continue;
        for (UICore::CCoreBaseInfo* m : r->Children())
            if (m->HasTag(u"M") && xml->CheckItemRules(m)) out->push_back(m);
    }
}

int CUIData::ShowMessages(HWND window, const std::vector<UICore::CCoreBaseInfo*>& list) {
    std::u16string text = String(kWarningPrefix) + u"\n";
    for (UICore::CCoreBaseInfo* m : list) {
        const std::u16string line = String(DWORD(AttrInt(m, u"y", u"a")));
        if (!line.empty()) text += line + u"\n";
    }
    text += String(kWarningSuffix);
    const std::u16string caption = String(kWarningCaption);
    // Yes means go on and gives 0, so a nonzero result is the user's refusal; CheckMessages passes
    // it on unchanged.
    return MessageBoxW(window, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES ? 0 : 1;
}

int CUIData::ShowMessage(HWND window, UICore::CCoreBaseInfo* element) {
    const std::u16string caption = String(DWORD(AttrInt(element, u"q", u"a")));
    const std::u16string text = String(DWORD(AttrInt(element, u"y", u"a")));
    // The element carries the box style in two parts, joined by OR. A missing part counts as 0,
    // and 0 alone is a plain OK box.
    const UINT flags = UINT(AttrInt(element, u"s", u"a")) | UINT(AttrInt(element, u"r", u"a"));
    return MessageBoxW(window, text.c_str(), caption.c_str(), flags);
}

int CUIData::CheckMessages(HWND window, int mode, DWORD value, int* propagate) {
    if (mode == 0) {
        // Showing the message does not clear pending_; a second call shows it again until a later
        // selection changes it.
        if (pending_ != nullptr) ShowMessage(window, pending_);
        return 1;
    }
    // Set before the warnings are gathered, so the caller gets 1 even when there are none or the
    // user declines.
    if (propagate != nullptr) *propagate = 1;
    std::vector<UICore::CCoreBaseInfo*> list;
    CollectMessages(functionId_, value, &list);
    return list.empty() ? 0 : ShowMessages(window, list);
}

}  // namespace UIProc
