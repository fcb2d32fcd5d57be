/*
 * Saves the present settings as a numbered item of the user-settings function, and lists,
 * describes and deletes such items. The list is the state the dialog's controls share: a row
 * carries its item id as item data, 0 for the current settings, and the name box, the buttons and
 * the text read the selected row from it. Saving runs from the button through the number search
 * and SaveUserSetting into the core, which owns a new item only once it is in its list. Ids from
 * 1000 up are the user's; lower ones are presets.
 */
#include "ui/controls/usersettings.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <utility>

#include "platform/base/dialog_results.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr DWORD kPaperDetailFunction = 408, kPaperTypeFunction = 218;
constexpr DWORD kUserSettingWarning = 2001, kUserSettingQuestion = 2002;

UICore::CUICore* UserSettingsXmlOf(CUIProcMgr* manager) {
    return manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
}

CUIProcMgr* ManagerOf(CPsDlgObj* owner) { return owner != nullptr ? owner->Manager() : nullptr; }

LONG UserSettingIdOf(const UICore::CCoreBaseInfo* item) {
    LONG id = -1;
    return item != nullptr && item->GetId(&id) ? id : -1;
}

std::u16string StringOf(CUIProcMgr* manager, DWORD id) {
    std::u16string s;
    if (manager == nullptr || !manager->Resources().GetString(id, &s)) s.clear();
    return s;
}

std::vector<UICore::CCoreItemInfo*> UserSettingItems(CUIProcMgr* manager) {
    std::vector<UICore::CCoreItemInfo*> items;
    if (UICore::CUICore* xml = UserSettingsXmlOf(manager)) xml->GetItems(kUserSettingsFunction, items);
    return items;
}

// The functions of the extended-settings dialog, in its order, each once.
std::vector<DWORD> RecordedFunctions(CUIProcMgr* manager) {
    std::vector<std::pair<DWORD, DWORD>> pairs;
    GetDialogFunctions(kUserSettingFunctionsDialog, manager, &pairs, 0);
    std::vector<DWORD> out;
    for (const auto& [function, control] : pairs) {
        (void)control;
        // A function bound to several controls comes up more than once in pairs. The linear search
        // drops the repeats and keeps the dialog's order, which a sorted set would lose.
        if (std::find(out.begin(), out.end(), function) == out.end()) out.push_back(function);
    }
    return out;
}

// The value text of a recorded entry (or of a current item): the number
// for a number function, else the "j" string, else the "z" text; without
// mnemonics.
std::u16string EntryValueText(CUIProcMgr* manager, DWORD function, const UICore::CCoreBaseInfo* entry) {
    std::u16string text;
    // The manager and its core must exist; both callers have made sure of an XML core before
    // coming here.
    UICore::IUICore* core = manager->Core();
    if (core->GetFunctionKind(function) != 0) {
        LONG x = 0;
        if (entry->GetXValue(&x)) text = CUIMgr::FormatFunctionValue(function, x);
    } else {
        LONG j = 0;
        std::u16string z;
        // A nonzero "j" counts only if the resources have the string; otherwise the "z" text is
        // tried.
        const bool named = entry->GetJValue(&j) && j != 0 && manager->Resources().GetString(DWORD(j), &text);
        if (!named && entry->GetZText(&z)) text = z;
    }
    CUIMgr::RemoveMnemonic(text);
    return text;
}

// The paper detail after the paper type: from 408's current item, its "j"
// string when the number is 1, its "aq" string when it is 3.
std::u16string PaperDetail(CUIProcMgr* manager, LONG number) {
    UICore::CUICore* xml = UserSettingsXmlOf(manager);
    UICore::CCoreItemInfo* current = xml != nullptr ? xml->GetCurrentItem(kPaperDetailFunction) : nullptr;
    LONG id = 0;
    if (current == nullptr) return {};
    if (number == 1 && current->GetJValue(&id)) return u"(" + StringOf(manager, DWORD(id)) + u")";
    if (number == 3 && current->GetAqValue(&id)) return u"(" + StringOf(manager, DWORD(id)) + u")";
    return {};
}

void AppendLine(std::u16string* out, const std::u16string& caption, const std::u16string& value) {
    *out += caption + u" : " + value + u"\r\n";
}

std::u16string Caption(CUIProcMgr* manager, DWORD function) {
    std::u16string caption;
    manager->GetFunctionName(function, caption);
    return caption;
}

int Ask(CPsDlgObj* owner, DWORD text, DWORD caption, UINT style) {
    // Uses the owner without a null test; the callers have got a manager from ManagerOf first,
    // which gives null for a null owner.
    return MessageBoxByID(owner->GetHwnd(), owner->Manager(), text, caption, style);
}

// Null both for a dialog without this control and for a control of another class. CSaveButton uses
// that to tell a dialog with a name box from one without.
template <class T>
T* DialogControl(CPsDlgObj* owner, WORD id) {
    return owner != nullptr ? dynamic_cast<T*>(owner->FindControl(id)) : nullptr;
}

}  // namespace

// ---- the store of user settings ----------------------------------------------------

LONG UserSettingLimit(CUIProcMgr* manager, const WCHAR* name) {
    // A limit that is not set reads as 0; for "bc" that means CanAddUserSetting allows no new
    // setting.
    LONG v = 0;
    return manager != nullptr && GetControlEntryAttrInt(manager, kUserSettingLimitsControl, name, &v) ? v : 0;
}

bool CanAddUserSetting(CUIProcMgr* manager) {
    const auto items = UserSettingItems(manager);
    // Presets do not use up the limit. With a limit of 2, settings 1001 and 1002 fill it, as 2 < 2
    // fails.
    const long users = std::count_if(items.begin(), items.end(), [](auto* i) { return UserSettingIdOf(i) > 999; });
    return users < long(UserSettingLimit(manager, u"bc"));
}

// Gives 1 for a name that comes from the resources through "j", 2 for one stored as "z" and 0 for
// none; id is written only with 2. The match is exact, including case.
int FindUserSettingByName(CUIProcMgr* manager, const std::u16string& name, DWORD* id) {
    for (UICore::CCoreItemInfo* item : UserSettingItems(manager)) {
        LONG j = 0;
        if (item->GetJValue(&j) && j != 0) {
            std::u16string s;
            if (manager->Resources().GetString(DWORD(j), &s) && s == name) return 1;
            continue;
        }
        std::u16string z;
        if (item->GetZText(&z) && z == name) {
            if (id != nullptr) *id = DWORD(UserSettingIdOf(item));
            return 2;
        }
    }
    return 0;
}

DWORD NextUserSettingNumber(CUIProcMgr* manager, DWORD ignore) {
    std::set<LONG> used;
    // Leaving out the ignored id lets a replacement take its predecessor's number again; an ignore
    // of 0 leaves out nothing.
    for (UICore::CCoreItemInfo* item : UserSettingItems(manager))
        if (UserSettingIdOf(item) != LONG(ignore) || ignore == 0) used.insert(UserSettingIdOf(item));
    const LONG limit = std::max<LONG>(UserSettingLimit(manager, u"bc"), 0);
    // The lowest free number wins, so gaps left by deleted settings are filled. With a limit of 3
    // and the numbers up to 1003 taken, the loop finds nothing and the result is 1004.
    for (LONG n = LONG(kFirstUserSetting); n <= 1000 + limit; ++n)
        if (!used.count(n)) return DWORD(n);
    return DWORD(1001 + limit);
}

// The caller owns the result; null means no XML core, a child that could not be attached or no
// memory. A named setting carries its name in "z" and a "j" of 0; an unnamed one points "j" at a
// resource string derived from its number.
UICore::CCoreItemInfo* MakeUserSettingItem(CUIProcMgr* manager, DWORD number, const std::u16string& name) {
    UICore::CUICore* xml = UserSettingsXmlOf(manager);
    if (xml == nullptr) return nullptr;
    try {
        auto item = std::make_unique<UICore::CCoreItemInfo>();
        item->SetTagName(u"E");
        item->SetAttributeInt(nullptr, u"a", LONG(number));
        item->SetAttributeInt(nullptr, u"j", name.empty() ? LONG(number + kUserSettingNameBase) : 0);
        if (!name.empty()) item->SetText(u"z", name.c_str());
        item->SetAttribute(nullptr, u"h", u"l");
        item->SetAttribute(nullptr, u"i", u"l");
        item->SetAttribute(nullptr, u"A", u"m");
        // Hidden while the colour mode is any other of its items: one
        // clause per other item (a clause holds when all its conditions do).
        // With no other item there is no rule: an empty rule would always
        // hold.
        DWORD colour = 0;
        std::vector<UICore::CCoreItemInfo*> modes;
        if (xml->GetCurrentItemId(kColourModeFunction, &colour)) xml->GetItems(kColourModeFunction, modes);
        std::unique_ptr<UICore::CCoreBaseInfo> rule;
        for (UICore::CCoreItemInfo* mode : modes) {
            const LONG id = UserSettingIdOf(mode);
            // With mode items 1, 2 and 3 and 2 current, clauses are built for 1 and 3, so the
            // setting is hidden under those two.
            if (id < 0 || DWORD(id) == colour) continue;
            if (!rule) {
                rule = std::make_unique<UICore::CCoreBaseInfo>();
                rule->SetTagName(u"H");
            }
            auto clause = std::make_unique<UICore::CCoreBaseInfo>();
            clause->SetTagName(u"C");
            clause->SetAttributeInt(nullptr, u"a", 1);
            auto condition = std::make_unique<UICore::CCoreBaseInfo>();
            condition->SetTagName(u"E");
            condition->SetAttributeInt(nullptr, u"b", LONG(kColourModeFunction));
            condition->SetAttributeInt(nullptr, u"a", id);
            // A parent that accepts a child owns it from then on, hence the release after each
            // success; a refused child is still freed by its unique_ptr.
            if (!clause->AppendChild(condition.get())) return nullptr;
            condition.release();
            if (!rule->AppendChild(clause.get())) return nullptr;
            clause.release();
        }
        if (rule) {
            if (!item->AppendChild(rule.get())) return nullptr;
            rule.release();
        }
        return item.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int SaveUserSetting(CUIProcMgr* manager, DWORD number, const std::u16string& name) {
    UICore::CUICore* xml = UserSettingsXmlOf(manager);
    if (xml == nullptr) return 0;
    std::unique_ptr<UICore::CCoreItemInfo> item(MakeUserSettingItem(manager, number, name));
    if (!item) return 0;
    std::vector<DWORD> functions;
    try {
        functions = RecordedFunctions(manager);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    UICore::CCoreItemInfo* made = item.get();
    const int stored = xml->ApplyItemList(kUserSettingsFunction, functions, made, 1);
    // The core owns the item once it is in the list.
    if (xml->FindItem(kUserSettingsFunction, number) == made) (void)item.release();
    if (!stored) {
        // A null item means the core already has the new setting although the call failed, so it
        // is taken out of the list again. Otherwise the unique_ptr frees it.
        if (item == nullptr) xml->RemoveItemById(kUserSettingsFunction, number, 0);
        return 0;
    }
    return xml->SelectItem(kUserSettingsFunction, made, nullptr, 1, 0, 1, 1) ? 1 : 0;
}

std::u16string UserSettingDisplayText(CUIProcMgr* manager, UICore::CCoreBaseInfo* item) {
    std::u16string text;
    LONG j = 0;
    if (item == nullptr) return text;
    if (item->GetJValue(&j) && j != 0) return StringOf(manager, DWORD(j));
    if (item->GetZText(&text)) return text;
    text.clear();
    item->GetYString(&text);
    return text;
}

std::u16string BuildUserSettingSummary(CUIProcMgr* manager, DWORD id) {
    std::u16string out;
    UICore::CUICore* xml = UserSettingsXmlOf(manager);
    std::vector<UICore::CCoreBaseInfo*> entries;
    if (xml == nullptr || !xml->CollectUserFunctions(id, entries)) return out;
    for (size_t i = 0; i < entries.size(); ++i) {
        LONG function = 0, item = 0;
        entries[i]->GetAttributeInt(nullptr, u"b", &function);
        entries[i]->GetAttributeInt(nullptr, u"a", &item);
        // The paper detail gets no line of its own, as it is joined to the paper type's line; the
        // colour mode is left out altogether.
        if (DWORD(function) == kColourModeFunction || DWORD(function) == kPaperDetailFunction) continue;
        std::u16string value = EntryValueText(manager, DWORD(function), entries[i]);
        if (DWORD(function) == kPaperTypeFunction) {
            // The paper detail is the next entry's; the last entry ends the text.
            if (i + 1 >= entries.size()) break;
            LONG next = 0;
            entries[i + 1]->GetAttributeInt(nullptr, u"b", &next);
            // The detail counts only when it follows directly: a type "Plain" with a detail
            // "Thick" becomes "Plain(Thick)". With another function next, the type's line is left
            // out.
            if (DWORD(next) != kPaperDetailFunction) continue;
            LONG number = 0;
            entries[i + 1]->GetXValue(&number);
            value += PaperDetail(manager, number);
        }
        AppendLine(&out, Caption(manager, DWORD(function)), value);
    }
    return out;
}

std::u16string BuildCurrentSettingsText(CUIProcMgr* manager) {
    std::u16string out;
    UICore::CUICore* xml = UserSettingsXmlOf(manager);
    if (xml == nullptr) return out;
    const std::vector<DWORD> functions = RecordedFunctions(manager);
    std::map<DWORD, UICore::CCoreBaseInfo*> current;
    if (functions.empty() || !xml->CollectCurrentItems(functions, 1, current)) return out;
    // Walks functions rather than the map, because the map is sorted by function number and the
    // dialog's order would be lost.
    for (DWORD function : functions) {
        auto it = current.find(function);
        if (it == current.end() || function == kPaperDetailFunction) continue;
        std::u16string value = EntryValueText(manager, function, it->second);
        if (function == kPaperTypeFunction) {
            UICore::CCoreItemInfo* detail = xml->GetCurrentItem(kPaperDetailFunction);
            LONG number = 0;
            if (detail != nullptr && detail->GetXValue(&number)) value += PaperDetail(manager, number);
        }
        std::u16string line = Caption(manager, function) + u" : " + value;
        // The cut comes before the line break is added, so a long line keeps its break: 300
        // characters become 255 plus the two of the break.
        if (line.size() > 255) line.resize(255);
        out += line + u"\r\n";
    }
    return out;
}

// ---- the list ----------------------------------------------------------------------

int CSettingTextArea::Initialize() {
    ResetList();
    CUIProcMgr* manager = ManagerOf(owner_);
    // The row for the current settings is offered only in a dialog without a name box.
    const bool named = owner_ != nullptr && owner_->FindControl(kUserSettingName) != nullptr;
    auto add = [&](const std::u16string& text, DWORD id) {
        const int index = AddString(text);
        // The id travels with its row as item data, so it stays right even if rows added later
        // shift this one.
        if (index >= 0) SetItemData(index, LPARAM(id));
    };
    if (!named) add(StringOf(manager, kCurrentSettingsEntry), 0);
    for (UICore::CCoreItemInfo* item : UserSettingItems(manager))
        if (UserSettingIdOf(item) >= 1000) add(UserSettingDisplayText(manager, item), DWORD(UserSettingIdOf(item)));
    // A lone row without a name box is the current settings' entry, so it is preselected. In the
    // other cases -1 clears the selection and the user has to choose.
    SetCurSel(!named && GetCount() == 1 ? 0 : -1);
    if (owner_ != nullptr) owner_->RefreshAll(1);
    return Refresh(1);
}

// True with id 0 is the current settings' entry, false is no selection; callers must keep the two
// apart.
bool CSettingTextArea::SelectedId(DWORD* id) {
    const int at = GetCurSel();
    if (at < 0) return false;
    if (id != nullptr) *id = DWORD(GetItemData(at));
    return true;
}

int CSettingTextArea::OnSelChange() {
    // The name, the text and the buttons take their state from the selected row, so they have to
    // follow a new one.
    if (owner_ != nullptr) owner_->RefreshAll(1);
    return 1;
}

// ---- the name ----------------------------------------------------------------------

std::u16string CNameText::Name() {
    WCHAR buffer[kUserSettingNameChars + 1] = {};
    GetWindowTextW(GetCtrlHwnd(), buffer, int(kUserSettingNameChars + 1));
    return buffer;
}

int CNameText::Initialize() {
    const LONG limit = UserSettingLimit(ManagerOf(owner_), u"be");
    // Set before the base method runs, which replaces the limit only by a positive one from the
    // item.
    if (limit > 0) maxLength_ = int(limit);
    keepSelection_ = 1;
    return CText::Initialize();
}

int CNameText::ShowValue() {
    auto* list = DialogControl<CSettingTextArea>(owner_, kUserSettingList);
    if (list == nullptr) return 1;
    const int at = list->GetCurSel();
    // With no row selected the typed text stays. Going on would fetch an empty text for row -1 and
    // wipe a new name while it is being typed.
    if (at < 0) return 1;
    const std::u16string text = list->GetText(at);
    // Rewriting an equal text would only throw the caret back to the start.
    if (text == Name()) return 1;
    // The entry's name is a valid text: no change handling for it.
    busy_ = 1;
    SetWindowTextW(GetCtrlHwnd(), text.c_str());
    // Set by hand, because OnChange returns at once while busy_ is set and validates nothing.
    text_ = text;
    busy_ = 0;
    return 1;
}

int CNameText::OnChange() {
    if (busy_) return 1;
    if (auto* list = DialogControl<CSettingTextArea>(owner_, kUserSettingList)) {
        const std::u16string name = Name();
        // The row must follow the typed name before CText::OnChange refreshes the dialog;
        // otherwise ShowValue would write the old row's name over it. With a setting "Draft",
        // typing "Draf" selects no row and the final t selects that one. LB_SETCURSEL sends no
        // selection notification, so this does not come back through OnSelChange.
        list->SetCurSel(-1);
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetText(i) == name) {
                list->SetCurSel(i);
                break;
            }
    }
    return CText::OnChange();
}

// ---- save and delete ---------------------------------------------------------------

int CSaveButton::MapState(int state) {
    if (state != 0) return state;
    if (auto* name = DialogControl<CNameText>(owner_, kUserSettingName)) return name->Name().empty() ? 2 : 0;
    auto* list = DialogControl<CSettingTextArea>(owner_, kUserSettingList);
    DWORD id = 0;
    // Without a name box only the current settings' row, id 0, can be saved; another row or no
    // selection gives 2.
    return list == nullptr || !list->SelectedId(&id) || id != 0 ? 2 : 0;
}

int CSaveButton::OnClicked() {
    auto* list = DialogControl<CSettingTextArea>(owner_, kUserSettingList);
    CUIProcMgr* manager = ManagerOf(owner_);
    if (list == nullptr || manager == nullptr) return 0;
    if (!CanAddUserSetting(manager)) {
        Ask(owner_, kUserSettingTooMany, kUserSettingWarning, MB_ICONWARNING);
        return 1;
    }
    std::u16string name;
    DWORD replaced = 0;
    if (auto* edit = DialogControl<CNameText>(owner_, kUserSettingName)) {
        name = edit->Name();
        // A name found in the resources cannot be taken over, and a stored one is replaced only
        // after a Yes. replaced is set in the latter case alone.
        const int found = FindUserSettingByName(manager, name, &replaced);
        if (found == 1) {
            Ask(owner_, kUserSettingPresetName, kUserSettingWarning, MB_ICONWARNING);
            return 0;
        }
        if (found == 2 && Ask(owner_, kUserSettingReplace, kUserSettingQuestion, MB_ICONWARNING | MB_YESNO) != IDYES)
            return 0;
        if (found != 2) replaced = 0;
    }
    // The old item stays until the new one is in the list: the number is
    // taken as if it were gone, and it goes only when the new one is saved
    // under another number.  A failed save leaves it as it was.
    UICore::CUICore* xml = UserSettingsXmlOf(manager);
    const DWORD number = NextUserSettingNumber(manager, replaced);
    std::unique_ptr<UICore::CCoreItemInfo> keep;
    DWORD current = 0;
    // Read before saving, because SaveUserSetting makes the new setting current.
    xml->GetCurrentItemId(kUserSettingsFunction, &current);
    // A copy is needed only when the new item takes the old one's number. If 1002 is replaced and
    // no lower number is free, 1002 comes back and is copied. If a lower one is free, the new
    // setting takes it and 1002 is removed after the save.
    if (replaced != 0 && replaced == number) {
        keep.reset(new (std::nothrow) UICore::CCoreItemInfo());
        if (!keep || !keep->CopyFrom(xml->FindItem(kUserSettingsFunction, replaced))) return 0;
    }
    if (!SaveUserSetting(manager, number, name)) {
        // After a failed save the copy goes back into the list, which then owns it. It is made
        // current again only if the old setting was.
        if (keep && xml->AddItem(kUserSettingsFunction, keep.get(), 1, 0)) {
            (void)keep.release();
            if (current == replaced) xml->SelectItemById(kUserSettingsFunction, replaced, nullptr, 0, 0, 0);
        }
        return 0;
    }
    if (replaced != 0 && replaced != number) xml->RemoveItemById(kUserSettingsFunction, replaced, 1);
    EndDialog(OwnerHwnd(), IDOK);
    return 1;
}

int CDeleteButtonUserSetting::MapState(int state) {
    if (state != 0) return state;
    auto* list = DialogControl<CSettingTextArea>(owner_, kUserSettingList);
    DWORD id = 0;
    // Only a selected row with an id from 1000 up leaves the state at 0.
    return list == nullptr || !list->SelectedId(&id) || id < 1000 ? 2 : 0;
}

int CDeleteButtonUserSetting::OnClicked() {
    CUIProcMgr* manager = ManagerOf(owner_);
    UICore::CUICore* xml = UserSettingsXmlOf(manager);
    if (manager == nullptr) return 0;
    if (Ask(owner_, kUserSettingDeleteQuestion, kUserSettingQuestion, MB_ICONWARNING | MB_YESNO) != IDYES) return 1;
    auto* list = DialogControl<CSettingTextArea>(owner_, kUserSettingList);
    DWORD id = 0;
    // (A preset or the current settings' entry is never deleted.)
    if (list == nullptr || xml == nullptr || !list->SelectedId(&id) || id < 1000) return 0;
    // A setting in use is first given up for item 0, so that the current item is not the one being
    // removed. If that selection fails, nothing is deleted.
    DWORD current = 0;
    if (xml->GetCurrentItemId(kUserSettingsFunction, &current) && current == id &&
        !xml->SelectItemById(kUserSettingsFunction, 0, nullptr, 1, 0, 1, 1))
        return 0;
    if (!xml->RemoveItemById(kUserSettingsFunction, id, 1)) return 0;
    EndDialog(OwnerHwnd(), IDOK);
    return 1;
}

// ---- the text ----------------------------------------------------------------------

int CSetInfoTextUserEdit::ShowValue() {
    // Cleared first, so that no old summary remains when no row is selected.
    SetWindowTextW(GetCtrlHwnd(), u"");
    auto* list = DialogControl<CSettingTextArea>(owner_, kUserSettingList);
    CUIProcMgr* manager = ManagerOf(owner_);
    DWORD id = 0;
    if (list == nullptr || manager == nullptr || !list->SelectedId(&id)) return 1;
    try {
        // Id 0 is the current settings' row, so its text comes from the core's current items
        // rather than from a stored setting.
        const std::u16string text = id == 0 ? BuildCurrentSettingsText(manager) : BuildUserSettingSummary(manager, id);
        SetWindowTextW(GetCtrlHwnd(), text.c_str());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

}  // namespace UIProc
