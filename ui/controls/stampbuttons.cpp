/*
 * Runs the buttons that add, set, confirm, cancel and reset stamp and tint marks. The same classes
 * serve both families, with a StampTintButtonSet supplying the ids that differ. The add and set
 * buttons prepare the core and open a sub-dialog; its OK button checks text and name, then
 * RegisterStampTintSetting copies the mark, records the dialog's functions with it and enters it
 * in the lists. An item belongs to the core once a list has taken it, so each copy stays in a
 * unique_ptr until then.
 */
#include "ui/controls/stampbuttons.h"

#include <memory>
#include <new>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/controls/paperbinding.h"
#include "ui/controls/stampdialogs.h"
#include "ui/core/modelinfo.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

// The values are positional and must follow the field order of StampTintButtonSet; the shared
// buttons read them through set_.
const StampTintButtonSet kStampButtons = {&kStampFamily, 16705, 16706, 7009, 7008, 7010, 7007, 2};
const StampTintButtonSet kTintButtons = {&kTintFamily, 16782, 16783, 7011, 7014, 7012, 7013, 1};

namespace {

constexpr DWORD kButtonStampColour = 213;
constexpr DWORD kButtonTintColour = 811;
constexpr DWORD kButtonTintSide = 223;
constexpr DWORD kButtonCollateLock = 591;
constexpr DWORD kButtonCollate = 502;
constexpr DWORD kButtonStampText = 620;
constexpr DWORD kButtonTintText = 614;
constexpr DWORD kButtonStampKind = 813;
constexpr DWORD kButtonStampPlacement = 212;
constexpr WORD kButtonTextRadio = 16715;
constexpr size_t kButtonLongestName = 256;

int WarnMark(CPsDlgObj* owner, DWORD message) {
    return MessageBoxByID(owner->GetHwnd(), owner->Manager(), message, kMarkWarningCaption, MB_ICONWARNING);
}

// A dialog without a manager counts as having no administrator rights.
bool IsStampAdmin(CPsDlgObj* owner) {
    CUIProcMgr* manager = OwnerManager(owner);
    return manager != nullptr && manager->HasAdminRights() != 0;
}

// A null source, a failed allocation and a failed copy all give null, so callers need a single
// test, and a half-filled copy is freed here.
std::unique_ptr<UICore::CCoreItemInfo> DeepCopy(const UICore::CCoreBaseInfo* source) {
    std::unique_ptr<UICore::CCoreItemInfo> copy(new (std::nothrow) UICore::CCoreItemInfo());
    if (!copy || source == nullptr || !copy->CopyFrom(source)) return nullptr;
    return copy;
}

// The condition's function current value, when it has one.
bool CurrentOf(UICore::CUICore* core, DWORD function, LONG* value) {
    DWORD id = 0;
    if (!core->GetCurrentItemId(function, &id)) return false;
    *value = LONG(id);
    return true;
}

}  // namespace

// Brings an item's "R" children in line with the current settings. An entry whose "a" is 1 is
// dropped; in entries of kind 2 or 3, the "E" conditions that name a colour or side function in
// "b" get that function's current value in "a". If the colour mode cannot be read, the item stays
// as it is.
void UpdateRelationEntries(UICore::CUICore* core, UICore::CCoreBaseInfo* item) {
    LONG colour = 0;
    if (core == nullptr || item == nullptr || !CurrentOf(core, kColourMode, &colour)) return;
    // Entries to drop are gathered here and removed after the walk, so the list of children does
    // not change under the loop.
    std::vector<UICore::CCoreBaseInfo*> drop;
    for (UICore::CCoreBaseInfo* child : item->Children()) {
        LONG kind = 0;
        if (!child->HasTag(u"R") || !child->GetAttributeInt(nullptr, u"a", &kind)) continue;
        if (kind == 1) {
            drop.push_back(child);
            continue;
        }
        for (UICore::CCoreBaseInfo* condition : child->Children()) {
            LONG function = 0, value = 0;
            if (!condition->HasTag(u"E") || !condition->GetAttributeInt(nullptr, u"b", &function)) continue;
            if (kind == 2 && (function == LONG(kButtonStampColour) || function == LONG(kButtonTintColour)) && colour == 2 &&
                CurrentOf(core, DWORD(function), &value))
                condition->SetAttributeInt(nullptr, u"a", value);
            if ((kind == 2 || kind == 3) && function == LONG(kButtonTintSide) && CurrentOf(core, kButtonTintSide, &value)) {
                // In colour mode 2 with side 2, an entry of kind 3 is given 1, while one of kind 2
                // is given 2.
                if (kind == 3 && colour == 2 && value == 2) value = 1;
                condition->SetAttributeInt(nullptr, u"a", value);
            }
        }
    }
    for (UICore::CCoreBaseInfo* child : drop) item->RemoveChild(child);
}

// The OK button passes the family's mark, list and user-list functions as selection, setting and
// registered. A new mark starts from the user list's selected item, a plain setting from the
// current mark. Up to three separate copies are made, one for each function that takes an item,
// because each of those lists owns what it holds.
int RegisterStampTintSetting(CUIProcMgr* manager, UICore::CUICore* core, DWORD selection, DWORD setting,
                             DWORD registered, WORD templateId, int registering, const std::u16string* name,
                             const std::set<DWORD>& idsInUse) {
    if (manager == nullptr || core == nullptr) return 0;
    UICore::CCoreItemInfo* source = registering ? core->GetSelectedItem(registered) : core->GetCurrentItem(selection);
    std::unique_ptr<UICore::CCoreItemInfo> item = DeepCopy(source);
    if (!item) return 0;
    // Works on the copy, so the core's own item keeps its entries if a later step fails.
    UpdateRelationEntries(core, item.get());
    if (registering) {
        LONG limit = 0;
        if (!GetEntryAttrInt(manager, registered, u"bc", &limit)) limit = 10;
        DWORD number = DWORD(770 + limit);
        // Takes the lowest free id: with kFirstUserMark and the one after it in use, the new mark
        // gets kFirstUserMark + 2. idsInUse must therefore hold the ids of the marks already in
        // the list.
        for (LONG n = kFirstUserMark; n <= LONG(kFirstUserMark) + limit; ++n)
            if (!idsInUse.count(DWORD(n))) {
                number = DWORD(n);
                break;
            }
        item->SetAttributeInt(nullptr, u"a", LONG(number));
        item->SetAttributeInt(nullptr, u"j", 0);
        if (name != nullptr) item->SetText(u"z", name->c_str());
        item->SetAttribute(nullptr, u"h", u"l");
        item->SetAttribute(nullptr, u"i", u"l");
        item->SetAttribute(nullptr, u"A", u"m");
    }
    const ControlTableEntry* table = FindDialogResource(templateId, manager);
    if (table == nullptr) return 0;
    std::vector<std::pair<DWORD, DWORD>> gathered;
    GatherDialogFunctions(manager, table, &manager->PageData(), &gathered);
    std::vector<DWORD> functions;
    for (const auto& [function, control] : gathered) {
        // Left out of the record: the mark function itself, and the colour and side functions,
        // whose values UpdateRelationEntries writes into the "R" entries.
        if (function == selection || function == kButtonStampColour || function == kButtonTintColour || function == kButtonTintSide)
            continue;
        // A function of kind 1 is not recorded itself; the functions named by its items' "g"
        // attributes are, and an item without "g" adds nothing.
        if (core->GetFunctionKind(function) == 1) {
            std::vector<UICore::CCoreItemInfo*> items;
            core->GetItems(function, items);
            for (UICore::CCoreItemInfo* entry : items) {
                LONG g = 0;
                if (entry->GetAttributeInt(nullptr, u"g", &g)) functions.push_back(DWORD(g));
            }
        } else {
            functions.push_back(function);
        }
    }
    if (GetFunctionValue(core, kButtonCollateLock) == 1) {
        functions.push_back(kButtonCollateLock);
        // While the lock is 1, collate is set to item 1 before ApplyItemList runs, and both
        // functions join the list.
        core->SelectItemById(kButtonCollate, 1, 0, 0);
        functions.push_back(kButtonCollate);
    }
    // Read while the item is still ours; the failure branch below uses it to find out who owns the
    // item.
    const LONG id = MarkIdOf(item.get());
    // With mode 1 the core takes the item into the setting function.
    UICore::CCoreItemInfo* recorded = item.get();
    if (!core->ApplyItemList(setting, functions, recorded, 1)) {
        if (core->FindItem(setting, DWORD(id)) != recorded) return 0;  // not taken: ours to free
        // The call failed after the core had put this very item in its list. Freeing it here would
        // leave the list with a dangling pointer.
        item.release();
        return 0;
    }
    // The core owns the item from here on; recorded stays usable as a plain pointer to it.
    item.release();
    if (registering) {
        std::unique_ptr<UICore::CCoreItemInfo> stored = DeepCopy(recorded);
        // The user list gets its own copy, which is freed here if the list refuses it. The list is
        // stored to the model only after the mark is in it.
        if (!stored || !core->AddItem(registered, stored.get(), 1, 1)) return 0;
        stored.release();
        core->StoreItemsToModel(LONG(registered));
    }
    std::unique_ptr<UICore::CCoreItemInfo> chosen = DeepCopy(recorded);
    if (!chosen) return 0;
    // Changed on this copy alone; the items in the setting and user lists keep their "k".
    if (UICore::CCoreBaseInfo* relation = chosen->FindChild(u"R")) relation->SetAttribute(nullptr, u"k", u"m");
    UICore::CCoreItemInfo* selected = chosen.get();
    // A refusal here is not a failure: the setting is already recorded, so only the two selections
    // are skipped and the copy is freed.
    if (core->AddItem(selection, chosen.get(), 0, 0)) {
        chosen.release();
        core->SelectItem(setting, recorded, nullptr, 0, 0, 0);
        core->SelectItem(selection, selected, nullptr, 0, 0, 0);
    }
    // Takes back the "cl" that the add button set to 1, on whichever item is selected in the user
    // list by now.
    if (UICore::CCoreItemInfo* marked = core->GetSelectedItem(registered)) marked->SetAttributeInt(nullptr, u"cl", 0);
    return 1;
}

// --- OK --------------------------------------------------------------------------

bool CStampOKButton::TextToCheck(std::u16string* text) {
    // False means that there is no text to judge, because the mark is not of the text kind or the
    // string cannot be read; the OK button then skips its blank test.
    if (CurrentItemOf(owner_, kButtonStampKind) != GetControlItemValue(owner_->Manager(), kButtonTextRadio)) return false;
    if (!GetFunctionString(owner_->Manager(), kButtonStampText, text)) return false;
    // With a placement other than 0 the blank test sees only what the cut leaves.
    if (CurrentItemOf(owner_, kButtonStampPlacement) != 0) CutAtLineBreak(text);
    return true;
}

bool CTintOKButton::TextToCheck(std::u16string* text) {
    if (!GetFunctionString(owner_->Manager(), kButtonTintText, text)) return false;
    // Shortens the local copy for the check; the stored text is not changed until NormaliseText.
    if (CurrentItemOf(owner_, kTintPlacement) == 2) KeepThreeLines(text);
    return true;
}

// Writes the shortened text back to the function. It runs once the checks have passed and before
// the setting is recorded, so a refused OK leaves the user's text whole and the record gets the
// shortened one.
void CTintOKButton::NormaliseText() {
    if (CurrentItemOf(owner_, kTintPlacement) != 2) return;
    std::u16string text;
    if (!GetFunctionString(owner_->Manager(), kButtonTintText, &text)) return;
    KeepThreeLines(&text);
    SetFunctionString(owner_->Manager(), kButtonTintText, text.c_str());
}

int CStampTintOKButton::OnClicked() {
    CUIProcMgr* manager = OwnerManager(owner_);
    UICore::CUICore* core = XmlCoreOfOwner(owner_);
    if (manager == nullptr || core == nullptr) return 0;
    const StampTintFamily& family = *set_.family;
    // With the lock on, or without administrator rights, this acts as a plain OK: the dialog
    // closes with no check made and no mark recorded.
    if (CurrentItemOf(owner_, family.lockFunction) == 1 || !IsStampAdmin(owner_)) return COKButton::OnClicked();
    std::u16string text;
    if (TextToCheck(&text) && IsBlankName(text)) {
        WarnMark(owner_, set_.blankText);
        return 0;
    }
    int registering = 0;
    std::u16string name;
    std::set<DWORD> ids;
    IComCtrl* list = owner_->FindControl(set_.listControl);
    auto* listControl = dynamic_cast<CComCtrl*>(list);
    // Only add mode with a bound list registers a named mark. Otherwise ids stays empty and the
    // name is passed as null.
    if (IsAddMode(owner_) && listControl != nullptr && listControl->Binding() != nullptr) {
        WCHAR buffer[kButtonLongestName + 1] = {};
        GetDlgItemTextW(owner_->GetHwnd(), set_.nameEdit, buffer, int(kButtonLongestName + 1));
        name = buffer;
        if (name.empty()) {
            WarnMark(owner_, set_.emptyName);
            return 0;
        }
        CUIData* binding = listControl->Binding();
        std::vector<UICore::CCoreItemInfo*> items;
        core->GetItems(binding->FunctionId(), items);
        // One pass does two jobs: it looks for an equal shown name, compared exactly and so with
        // regard to case, and gathers the ids from which a free one is chosen.
        for (UICore::CCoreItemInfo* item : items) {
            std::u16string shown;
            if (binding->GetItemText(item, &shown) && shown == name) {
                WarnMark(owner_, set_.nameInUse);
                HWND edit = GetDlgItem(owner_->GetHwnd(), set_.nameEdit);
                SetFocus(edit);
                // Selects the whole name so that typing replaces it.
                SendMessageW(edit, EM_SETSEL, 0, -1);
                return 0;
            }
            const LONG id = MarkIdOf(item);
            if (id >= 0) ids.insert(DWORD(id));
        }
        registering = 1;
    }
    NormaliseText();
    // A setting that could not be recorded keeps the dialog open: closing
    // would tell the user it was set or registered.
    if (!RegisterStampTintSetting(manager, core, family.markFunction, family.listFunction, family.userListFunction,
                                  owner_->GetDialogTemplateID(), registering, registering ? &name : nullptr, ids))
        return 0;
    return COKButton::OnClicked();
}

// --- Cancel ----------------------------------------------------------------------

int CStampTintCancelButton::OnClicked() {
    // The base class goes first; if it refuses, the marks are not touched. After that the mark
    // function is set back to the user list's selected item.
    if (!CCancelButton::OnClicked()) return 0;
    UICore::CUICore* core = XmlCoreOfOwner(owner_);
    UICore::CCoreItemInfo* item = core != nullptr ? core->GetSelectedItem(set_.family->userListFunction) : nullptr;
    if (item == nullptr) return 0;
    item->SetAttributeInt(nullptr, u"cl", 0);
    core->SelectItemById(set_.family->markFunction, DWORD(MarkIdOf(item)), 0, 0);
    return 1;
}

// --- Default ---------------------------------------------------------------------

int CStampTintDefaultButton::MapState(int) {
    // The incoming state is ignored. The button is hidden outside the two mark dialogs and in add
    // mode, where no existing mark is being edited, and disabled under the lock or without
    // administrator rights.
    const WORD dialog = owner_ != nullptr ? owner_->GetDialogTemplateID() : 0;
    if ((dialog != kStampDialog && dialog != kTintDialog) || IsAddMode(owner_)) return kStateHidden;
    if (CurrentItemOf(owner_, set_.family->lockFunction) == 1 || !IsStampAdmin(owner_)) return kStateDisabled;
    return kStateShown;
}

// Puts the mark's own definition back on show. A user mark is in the user list already and only
// needs selecting; a built-in one, with an id below kFirstUserMark, is loaded from the model and
// lent to that list for the time of the refresh.
int CStampTintDefaultButton::OnClicked() {
    UICore::CUICore* core = XmlCoreOfOwner(owner_);
    if (core == nullptr) return 0;
    const StampTintFamily& family = *set_.family;
    const LONG id = MarkIdOf(core->GetCurrentItem(family.markFunction));
    if (id < 0) return 0;
    if (DWORD(id) >= kFirstUserMark) {
        core->SelectItemById(family.userListFunction, DWORD(id), 1, 0);
        owner_->RefreshAll(1);
        return 1;
    }
    UICore::CModelInfo* info = core->ModelInformation();
    UICore::CModelInfoHandler* model = info != nullptr ? info->BaseHandler() : nullptr;
    std::unique_ptr<UICore::CCoreItemInfo> definition(model != nullptr ? model->LoadItemInfo(family.listFunction, id)
                                                                       : nullptr);
    if (!definition || !core->AddItem(family.userListFunction, definition.get(), 0, 0)) return 0;
    // The list owns the definition now; until here the unique_ptr would have freed it on a
    // refusal.
    definition.release();
    core->SelectItemById(family.userListFunction, DWORD(id), 1, 0);
    // Has to run while the borrowed definition is still in the list, so it comes before the
    // removal.
    owner_->RefreshAll(1);
    core->RemoveItemById(family.userListFunction, DWORD(id), 0);
    return 1;
}

// --- Add and set buttons ---------------------------------------------------------

int CStampTintAddButton::MapState(int state) {
    // Can only narrow the state: hidden or disabled passes through, and shown becomes disabled
    // without administrator rights or while either lock is 1.
    if (state != kStateShown) return state;
    if (!IsStampAdmin(owner_)) return kStateDisabled;
    if (CurrentItemOf(owner_, set_.family->lockFunction) == 1 || CurrentItemOf(owner_, kColourLock) == 1)
        return kStateDisabled;
    return kStateShown;
}

int CStampTintAddButton::OnClicked() {
    UICore::CUICore* core = XmlCoreOfOwner(owner_);
    CUIProcMgr* manager = OwnerManager(owner_);
    if (core == nullptr) return 0;
    const StampTintFamily& family = *set_.family;
    std::vector<UICore::CCoreItemInfo*> items;
    core->GetItems(family.markFunction, items);
    LONG count = 0;
    // Only user marks count towards the limit. With a limit of 3 and three of them present, the
    // warning appears and no dialog opens. A missing "bc" counts as 0, which allows no mark at
    // all.
    for (UICore::CCoreItemInfo* item : items)
        if (MarkIdOf(item) >= LONG(kFirstUserMark)) ++count;
    LONG limit = 0;
    if (!GetEntryAttrInt(manager, family.userListFunction, u"bc", &limit)) limit = 0;
    if (count >= limit) {
        WarnMark(owner_, set_.listFull);
        return 1;
    }
    // Marks the selected item before the selection moves to the "bd" entry below; in the other
    // order the wrong item would carry the mark.
    if (UICore::CCoreItemInfo* marked = core->GetSelectedItem(family.userListFunction))
        marked->SetAttributeInt(nullptr, u"cl", 1);
    LONG first = 0;
    if (GetEntryAttrInt(manager, family.userListFunction, u"bd", &first))
        core->SelectItemById(family.userListFunction, DWORD(first), 0, 0, 1);
    INT_PTR result = 0;
    // The base click follows only when the sub-dialog has run, and the answer is then the dialog's
    // own result.
    if (!RunSubDialog(1, &result, 1, 0, nullptr)) return 0;
    CButton::OnClicked();
    return int(result);
}

int CStampTintSetButton::MapState(int state) {
    if (state != kStateShown) return state;
    // Mark 0 leaves nothing to set, so the button is disabled.
    if (owner_ == nullptr || CurrentItemOf(owner_, set_.family->markFunction) == 0) return kStateDisabled;
    return kStateShown;
}

int CStampTintSetButton::OnClicked() {
    UICore::CUICore* core = XmlCoreOfOwner(owner_);
    if (core == nullptr) return 0;
    // With the colour lock at 1, the colour mode is first switched to the family's own, so the
    // dialog opens with that mode in force.
    if (CurrentItemOf(owner_, kColourLock) == 1) core->SelectItemById(kColourMode, set_.colourMode, 0, 0);
    SetFunctionValue(owner_->Manager(), set_.family->markFunction, CurrentItemOf(owner_, set_.family->markFunction),
                     1);
    INT_PTR result = 0;
    if (!RunSubDialog(1, &result, 0, 0, nullptr)) return 0;
    CButton::OnClicked();
    return int(result);
}

// --- Mark combos -----------------------------------------------------------------

std::unique_ptr<CUIData> CStampNameCombo::MakeBinding() { return std::make_unique<CUINameRegistDataForStamp>(); }

// --- Field buttons ---------------------------------------------------------------

std::u16string SecurityFieldToken(int controlId) {
    // Ids 16841 to 16847 have one token each, so 16843 gives 'ip'; other ids give an empty string.
    switch (controlId) {
    case 16841: return u"'user'";
    case 16842: return u"'pc'";
    case 16843: return u"'ip'";
    case 16844: return u"'doc'";
    case 16845: return u"'date'";
    case 16846: return u"'time'";
    case 16847: return u"'col'";
    default: return u"";
    }
}

int CSecStrAddButton::OnClicked() {
    // The class and the template id must both match, so a dialog of this class opened from another
    // template gets no field.
    auto* dialog = dynamic_cast<CAddSecurityStringDlg*>(owner_);
    if (dialog == nullptr || dialog->GetDialogTemplateID() != kSecurityStringDialog) return 0;
    return dialog->InsertField(token_);
}

// Judged by the parent of the button's dialog: shown when that is the stamp dialog, hidden for
// another parent or none. The incoming state plays no part.
int CSecStrAddStampOnlyButton::MapState(int) {
    CPsDlgObj* parent = owner_ != nullptr ? owner_->FindParentDlg() : nullptr;
    return parent != nullptr && parent->GetDialogTemplateID() == kStampDialog ? kStateShown : kStateHidden;
}

}  // namespace UIProc
