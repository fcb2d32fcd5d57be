// CUIPageData: shown and enabled states in the model document, and the
// control bindings.
#include "ui/ddi/pagedata.h"

#include <memory>
#include <new>

using UICore::CCoreBaseInfo;

// The states live in the element tree, which a cached record does not supply, so this source is
// refused.
int CUIPageData::FromRecord(const UICore::ModelInfoRecord*) { return 0; }

int CUIPageData::FromElement(CCoreBaseInfo* rootInfo) {
    // Only the pointer is kept, so the tree must stay alive while this object uses it.
    root_ = rootInfo;
    return 1;
}

CCoreBaseInfo* CUIPageData::FindChild(CCoreBaseInfo* parent, const WCHAR* name, DWORD id) const {
    // A null parent means the root. Callers that walk down the tree must therefore stop at a
    // missing level themselves, or the search would start again at the top.
    if (parent == nullptr) parent = root_;
    if (parent == nullptr || name == nullptr) return nullptr;
    for (CCoreBaseInfo* c : parent->Children()) {
        if (c == nullptr || !c->HasTag(name)) continue;
        // Id 0 matches the first child with the tag, whatever its own id is.
        if (id == 0) return c;
        LONG a = 0;
        if (c->GetId(&a) && DWORD(a) == id) return c;
    }
    return nullptr;
}

CCoreBaseInfo* CUIPageData::GetPageDataElement() const { return root_ ? FindChild(root_, u"o", 0) : nullptr; }

CCoreBaseInfo* CUIPageData::DialogElement(DWORD dialogId) const {
    // The path is root, "o", "f", then the "F" with the dialog's id; control states sit in "E"
    // children below it.
    CCoreBaseInfo* o = GetPageDataElement();
    CCoreBaseInfo* f = o ? FindChild(o, u"f", 0) : nullptr;
    return f ? FindChild(f, u"F", dialogId) : nullptr;
}

int CUIPageData::IsVisible(DWORD dialogId, DWORD controlId) const {
    CCoreBaseInfo* e = DialogElement(dialogId);
    if (e != nullptr && controlId != 0) e = FindChild(e, u"E", controlId);
    // Only an explicit "no" hides; a missing dialog, control or attribute counts as shown. For a
    // control the dialog's own state is not consulted, so a control of a hidden dialog can still
    // answer 1.
    return e != nullptr && e->AttributeEquals(u"h", UICore::kNo) ? 0 : 1;
}

int CUIPageData::IsEnabled(DWORD dialogId, DWORD controlId) const {
    CCoreBaseInfo* e = DialogElement(dialogId);
    if (e != nullptr) e = FindChild(e, u"E", controlId);
    return e != nullptr && e->AttributeEquals(u"i", UICore::kNo) ? 0 : 1;
}

ControlBinding CUIPageData::GetControlData(DWORD controlId) {
    auto it = bindings_.find(controlId);
    // An unknown control gives a default binding, which also replaces the one remembered in last_.
    last_ = it == bindings_.end() ? ControlBinding{}
                                  : ControlBinding{0, controlId, it->second.functionId, it->second.itemValue};
    return last_;
}

int CUIPageData::AddControlData(DWORD controlId, DWORD dialogId, DWORD functionId, DWORD itemValue) {
    // The first binding of a control stays: adding the same id again changes nothing and gives 0.
    return bindings_.emplace(controlId, Binding{dialogId, functionId, itemValue}).second ? 1 : 0;
}

CCoreBaseInfo* CUIPageData::CreateChild(CCoreBaseInfo* parent, const WCHAR* name, DWORD id) {
    if (name == nullptr) return nullptr;
    std::unique_ptr<CCoreBaseInfo> e(new (std::nothrow) CCoreBaseInfo());
    if (!e || !e->SetTagName(name)) return nullptr;
    if (id != 0 && !e->SetAttributeInt(nullptr, u"a", LONG(id))) return nullptr;
    // On success the parent owns the element and the release below gives it up; on failure it is
    // deleted here. Without a parent the caller becomes the owner.
    if (parent != nullptr && !parent->AppendChild(e.get())) return nullptr;
    return e.release();
}

int CUIPageData::SetState(DWORD dialogId, DWORD controlId, int state) {
    if (root_ == nullptr) return 0;
    // Finds or creates each level, so a state can be set for a dialog the document does not list
    // yet. Levels already created stay if a later step fails.
    auto find = [&](CCoreBaseInfo* parent, const WCHAR* name, DWORD id) {
        CCoreBaseInfo* e = FindChild(parent, name, id);
        return e != nullptr ? e : CreateChild(parent, name, id);
    };
    CCoreBaseInfo* o = find(root_, u"o", 0);
    CCoreBaseInfo* f = o ? find(o, u"f", 0) : nullptr;
    CCoreBaseInfo* dialog = f ? find(f, u"F", dialogId) : nullptr;
    if (dialog == nullptr) return 0;
    const WCHAR* shown = state == kPageHidden ? UICore::kNo : UICore::kYes;
    if (controlId == 0) return dialog->SetAttribute(nullptr, u"h", shown) ? 1 : 0;
    CCoreBaseInfo* control = find(dialog, u"E", controlId);
    if (control == nullptr) return 0;
    // Hidden writes "no" to both attributes, disabled only to "i", and any other state writes
    // "yes" to both. A dialog itself takes only "h", so disabled leaves it shown.
    const WCHAR* enabled = state == kPageDisabled || state == kPageHidden ? UICore::kNo : UICore::kYes;
    return control->SetAttribute(nullptr, u"h", shown) && control->SetAttribute(nullptr, u"i", enabled) ? 1 : 0;
}

int CUIPageData::ReplacePageData(const CCoreBaseInfo* element) {
    if (root_ == nullptr || element == nullptr) return 0;
    std::unique_ptr<CCoreBaseInfo> copy(new (std::nothrow) CCoreBaseInfo());
    // The copy is finished before the old element is removed, so a failed copy leaves the page
    // data as it was. The caller keeps its own element.
    if (!copy || !copy->CopyFrom(element)) return 0;
    if (CCoreBaseInfo* old = GetPageDataElement()) root_->RemoveChild(old);
    if (!root_->AppendChild(copy.get())) return 0;
    copy.release();
    return 1;
}
