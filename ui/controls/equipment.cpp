/*
 * Builds the text list of equipment options from the UI core's current items and supplies the
 * click, state, text and drawing overrides of the controls around it. The list is rebuilt from
 * scratch on each ShowValue: the dialog's function table gives the headings, and the control id
 * paired with each function picks how its value lines are made. Paper sources also pass through
 * IsItemAllowedByOptions, which checks an item's rule against the option functions' current
 * values. Most paths treat a missing manager or core as nothing to do and still return 1.
 */
#include "ui/controls/equipment.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/controls/paperbinding.h"
#include "ui/controls/textformat.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/coreservices.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr DWORD kPaperSourceFunction = 201;
constexpr DWORD kPaperSourceControl = 10106;
constexpr DWORD kMemoryControl = 15402;
constexpr DWORD kMemoryNumberControl = 15447;
constexpr DWORD kHiddenEntryControl = 15408;
constexpr DWORD kSourceListControl = 15410;
constexpr DWORD kNoneControl = 15433;
constexpr DWORD kOptionFunction = 900;
constexpr DWORD kOutputIconFunction = 834;
constexpr DWORD kSizeUnit = 15404;
constexpr DWORD kInstalled = 60070;
constexpr DWORD kNotInstalled = 60071;
constexpr DWORD kNoneInstalled = 60072;
constexpr DWORD kPortCannotAnswer = 7006;
constexpr DWORD kCaptionDriver = 1240;
constexpr size_t kTextMax = 255;

// The fallback also covers a null element, so the result of a failed FindItem can be passed
// straight in.
LONG AttrOr(const UICore::CCoreBaseInfo* e, const WCHAR* name, LONG fallback) {
    LONG v = 0;
    return e != nullptr && e->GetAttributeInt(nullptr, name, &v) ? v : fallback;
}

// The buffer holds 255 characters and the terminator. A null element or a missing attribute gives
// an empty string, which callers can test for.
std::u16string AttrText(const UICore::CCoreBaseInfo* e, const WCHAR* name) {
    WCHAR buffer[kTextMax + 1] = {};
    if (e == nullptr || !e->GetAttribute(nullptr, name, buffer, int(kTextMax + 1))) return {};
    return buffer;
}

std::u16string Capped(std::u16string text) {
    if (text.size() > kTextMax) text.resize(kTextMax);
    return text;
}

}  // namespace

// Collects the option values first, then walks the rule until an E names one of them. With options
// 5 = 1 and 6 = 2, a rule whose E elements carry b = 9, 6, 5 passes over 9, stops at 6 and returns
// 0; the 5 is not reached. A control without a binding or XML core, or a null item, counts as
// allowed.
int IsItemAllowedByOptions(CComCtrl* control, UICore::CCoreBaseInfo* item) {
    CUIData* binding = control != nullptr ? control->Binding() : nullptr;
    UICore::CUICore* xml = binding != nullptr ? binding->XmlCore() : nullptr;
    if (xml == nullptr || item == nullptr) return 1;
    // The option functions of 900 and their values (2 without a current
    // item); the first entry of a function counts.
    std::vector<std::pair<DWORD, DWORD>> options;
    std::vector<UICore::CCoreItemInfo*> items;
    xml->GetItems(kOptionFunction, items);
    for (UICore::CCoreItemInfo* option : items) {
        const LONG g = AttrOr(option, u"g", 0);
        if (g <= 0) continue;
        if (std::any_of(options.begin(), options.end(), [g](const auto& o) { return o.first == DWORD(g); })) continue;
        DWORD value = 0;
        options.emplace_back(DWORD(g), xml->GetCurrentItemId(DWORD(g), &value) ? value : 2);
    }
    UICore::CCoreBaseInfo* rule = item->FindChildH();
    if (rule == nullptr) return 1;
    for (UICore::CCoreBaseInfo* clause : rule->Children()) {
        if (clause == nullptr || !clause->HasTag(u"C")) continue;
        for (UICore::CCoreBaseInfo* e : clause->Children()) {
            if (e == nullptr || !e->HasTag(u"E")) continue;
            // A missing "b" reads as 0 and cannot match, since only functions above 0 were
            // collected.
            const LONG b = AttrOr(e, u"b", 0);
            auto it = std::find_if(options.begin(), options.end(), [b](const auto& o) { return LONG(o.first) == b; });
            if (it != options.end()) return it->second == 1 ? 1 : 0;
        }
    }
    return 1;
}

// Writes one caption row per function, followed by indented value rows. The selection is read
// first because the reset clears it. Without an XML core or any table entries the list stays
// empty.
int CEquipInfoTextArea::ShowValue() {
    const int selected = GetCurSel();
    Send(LB_RESETCONTENT, 0, 0);
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    UICore::CUICore* xml = manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
    std::vector<std::pair<DWORD, DWORD>> entries;
    if (manager != nullptr) GetDialogFunctions(kOptionsDialog, manager, &entries, 0);
    if (xml == nullptr || entries.empty()) return 1;
    const bool memory = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.second == kMemoryControl; });
    // Paper source is not in the table as read, so it is put in here: second when a memory entry
    // exists, first otherwise. For example, memory, A, B becomes memory, paper source, A, B, while
    // A, B becomes paper source, A, B. The position is fixed at 1 and does not follow where the
    // memory entry stands.
    const size_t at = memory ? std::min<size_t>(1, entries.size()) : 0;
    entries.insert(entries.begin() + std::ptrdiff_t(at), {kPaperSourceFunction, kPaperSourceControl});
    auto hidden = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.second == kHiddenEntryControl; });
    if (hidden != entries.end()) entries.erase(hidden);

    auto string = [manager](DWORD id) {
        std::u16string s;
        manager->Resources().GetString(id, &s);
        return s;
    };
    const std::u16string indent = u"   ";
    for (const auto& [function, control] : entries) {
        std::u16string caption;
        manager->GetFunctionName(function, caption);
        AddString(caption);
        UICore::CCoreItemInfo* current = nullptr;
        DWORD currentId = 0;
        // current stays null when the function has no current item. The two list branches below do
        // not need it; the others are guarded by the null check.
        if (xml->GetCurrentItemId(function, &currentId)) current = xml->FindItem(function, currentId);
        if (control == kPaperSourceControl) {
            std::vector<UICore::CCoreItemInfo*> items;
            xml->GetItems(function, items);
            for (UICore::CCoreItemInfo* item : items) {
                const LONG id = AttrOr(item, u"a", 0);
                // Ids 263 and 1001 upwards are left out whatever the options say, so 1000 can
                // still be listed and 1001 cannot.
                if (id == 263 || id >= 1001 || !IsItemAllowedByOptions(this, item)) continue;
                std::u16string text = string(DWORD(AttrOr(item, u"j", 0)));
                if (binding_ != nullptr) AppendTrayAnnotation(*binding_, item, &text);
                AddString(indent + text);
            }
        } else if (control == kSourceListControl) {
            std::vector<UICore::CCoreItemInfo*> items;
            xml->GetItems(function, items);
            for (UICore::CCoreItemInfo* item : items) {
                const LONG g = AttrOr(item, u"g", 0);
                DWORD on = 0;
                // Each item here points to another function through "g". It gets a row only while
                // that function's current item is 1, and the row shows that item's string, not the
                // text of the pointing item.
                if (g <= 0 || !xml->GetCurrentItemId(DWORD(g), &on) || on != 1) continue;
                AddString(indent + string(DWORD(AttrOr(xml->FindItem(DWORD(g), on), u"j", 0))));
            }
        } else if (current == nullptr) {
            // The caption has already been added, so a function without a current item appears as
            // a heading with no value row.
            continue;
        } else if (control == kMemoryControl) {
            AddString(indent + AttrText(current, u"af") + string(kSizeUnit));
        } else if (control == kMemoryNumberControl) {
            LONG x = 0;
            current->GetXValue(&x);
            AddString(indent + FormatOneNumber(u"%d", x) + string(kSizeUnit));
        } else {
            // Current item 1 gives 60070 for every control. Any other item gives 60072 for control
            // 15433 and 60071 for the rest.
            const DWORD id = currentId == 1 ? kInstalled : control == kNoneControl ? kNoneInstalled : kNotInstalled;
            std::u16string text = string(id);
            // Only a string with a %s placeholder takes the caption, and the filled text is cut to
            // 255 characters; a string without one is shown unchanged.
            if (text.find(u"%s") != std::u16string::npos) text = Capped(FormatOneText(text, caption));
            AddString(indent + text);
        }
    }
    // The row index is restored, not the row's text, so the same index can show another entry if
    // the rows changed. A negative index means nothing was selected.
    if (selected >= 0) SetCurSel(selected);
    return 1;
}

namespace {
// Without a manager or permission the incoming state is not consulted and the result is disabled;
// with permission it passes through unchanged.
int EquipModeState(CPsDlgObj* owner, int state) {
    CUIProcMgr* manager = owner != nullptr ? owner->Manager() : nullptr;
    return manager == nullptr || manager->Permission() == 0 ? kStateDisabled : state;
}
}  // namespace

int CGetEquipInfoRadio::MapState(int state) { return EquipModeState(owner_, state); }
int CSetEquipInfoRadio::MapState(int state) { return EquipModeState(owner_, state); }

// The port flags are tested before the printer is asked, so on a USB-memory, file or NUL port the
// user gets a message and no query is made. The base click handling follows only a successful
// fetch; each path returns 1.
int CGetFromPrinterButton::OnClicked() {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    if (manager == nullptr) return 1;
    if (manager->Flags() & (kMgrUsbMemoryPort | kMgrFilePort | kMgrNulPort)) {
        MessageBoxByID(OwnerHwnd(), manager, kPortCannotAnswer, kCaptionDriver, MB_OK);
        return 1;
    }
    if (manager->BidiClient() != nullptr && manager->BidiClient()->GetFromPrinter(manager)) return CButton::OnClicked();
    return 1;
}

int CMemoryCombo::GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out) {
    // The base call decides whether there is a text at all; "af" replaces it only on success.
    const int result = CCombo::GetVisibleItemText(item, out);
    if (result) {
        // An item without "af" keeps its own text.
        const std::u16string size = AttrText(item, u"af");
        if (!size.empty()) *out = size;
    }
    return result;
}

int CStatusMonitorImage::Draw(DRAWITEMSTRUCT* item) {
    DrawTransparentBitmap(item, ResourceModule(), 2270, 2271);
    return 1;
}

int CStatusMonitorImage::MeasureItem(WPARAM, LPARAM data) {
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(data);
    RECT client{};
    // A client rectangle starts at 0, so bottom is the height. It is clamped at 0 before the cast,
    // since a negative value would turn into a huge unsigned one.
    if (m != nullptr && GetClientRect(GetCtrlHwnd(), &client)) m->itemHeight = UINT(std::max<LONG>(0, client.bottom));
    return 1;
}

COutSettingsIcon::~COutSettingsIcon() {
    if (icon_ != nullptr) DestroyIcon(icon_);
}

int COutSettingsIcon::Initialize() {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    auto* xml = manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
    if (xml == nullptr) return 1;
    std::vector<UICore::CCoreItemInfo*> items;
    xml->GetItems(kOutputIconFunction, items);
    // index_ is a WORD, so an index of -1 arrives as 65535 and this check normally stops it too.
    // Leaving early keeps the control's present icon and still reports success.
    if (index_ >= items.size()) return 1;
    const LONG id = AttrOr(items[index_], u"x", 0);
    // A missing "x" reads as 0 and ends here, before any resource is loaded.
    if (id <= 0) return 1;
    HICON icon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(id));
    if (icon == nullptr) return 1;
    if (icon_ != nullptr) DestroyIcon(icon_);
    icon_ = icon;
    SetIcon(icon_);
    return 1;
}

}  // namespace UIProc
