/*
 * Restores UI functions to their installation defaults and gives dialogs a few helpers for texts,
 * messages and a notice. RestoreDefaultFunctions collects the marked functions, asks CanRestore
 * whether a lock stands in the way, and passes the free ones to Restore, which works by the
 * function's kind and ends in Select to make the value current. Model data goes through the XML
 * core's objects when XmlCore yields one, otherwise through the IUICore interface. The notice's
 * dialog comes from a replaceable maker, a shared static that is read and written under one mutex.
 */
#include "ui/framework/dlgservices.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "platform/base/locale.h"
#include "platform/window/menu.h"
#include "ui/core/coreelements.h"
#include "ui/core/corefunction.h"
#include "ui/core/coreservices.h"
#include "ui/core/uicore.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr LANGID kJapanese = 1041;

// Built on the first call, so the lock already exists for a maker that is installed while the
// library loads.
std::mutex& MakerMutex() {
    static std::mutex m;
    return m;
}
// An object of the library, not of the heap: the settings controls install
// the notice's class as the library loads, and the library may be unloaded.
NextHideMessageMaker& Maker() {
    static NextHideMessageMaker m;
    return m;
}

// The result is null in Core2 mode too, so callers use it to choose between the XML core's own
// objects and the IUICore interface.
UICore::CUICore* XmlCore(CUIMgr* manager) {
    if (manager == nullptr || manager->Core() == nullptr) return nullptr;
    UserIF::CCreateUICoreMgr& creator = manager->Manager().Creator();
    return creator.Core2Mode() ? nullptr : creator.XmlCore();
}

bool Current(UICore::IUICore* core, DWORD function, DWORD* item) {
    return core->GetCurrentItemId(function, item) != 0;
}

// The item the model marks selected (the XML core's own, before any locale
// paper takes its place).
bool DefaultItem(CUIMgr* manager, DWORD function, DWORD* item) {
    if (UICore::CUICore* xml = XmlCore(manager)) {
        // An unknown function, no selected item or an item without an id gives false and leaves
        // the caller's item unwritten.
        UICore::CCoreFunction* fn = xml->FindFunction(function);
        UICore::CCoreItemInfo* selected = fn != nullptr ? fn->FindSelectedItem() : nullptr;
        LONG id = 0;
        if (selected == nullptr || !selected->GetId(&id)) return false;
        *item = static_cast<DWORD>(id);
        return true;
    }
    return manager->Core()->GetSelectedItemId(function, item) != 0;
}

bool HasItem(UICore::IUICore* core, DWORD function, DWORD item) {
    std::vector<DWORD> ids;
    core->GetItemIds(function, ids);
    return std::find(ids.begin(), ids.end(), item) != ids.end();
}

int Select(CUIMgr* manager, DWORD function, DWORD item) { return SetFunctionValue(manager, function, item, 0); }

// The first test that decides wins: 502 at item 1 allows, a missing 517 or paper allows, 517 at 1
// with a paper at 6 forbids, a missing 516 allows. What remains is forbidden just when 516 is 1,
// 210 is not 0 and 591 is 1. So 517 = 1 with papers 1, 1, 6, 1, 1, 1 gives false, and 517 = 2, 516
// = 1, 210 = 3, 591 = 1 with 502 at 2 gives false too.
bool Restorable502(UICore::IUICore* core) {
    DWORD v = 0;
    if (Current(core, 502, &v) && v == 1) return true;
    DWORD v517 = 0, papers[6] = {};
    if (!Current(core, 517, &v517)) return true;
    for (DWORD f = 232; f <= 237; ++f)
        if (!Current(core, f, &papers[f - 232])) return true;
    if (v517 == 1 && std::find(std::begin(papers), std::end(papers), 6u) != std::end(papers)) return false;
    DWORD v516 = 0;
    if (!Current(core, 516, &v516)) return true;
    DWORD v210 = 0, v591 = 0;
    // A missing 210 or 591 counts as not locked.
    const bool locked = Current(core, 210, &v210) && Current(core, 591, &v591) && v210 != 0 && v591 == 1;
    return v516 != 1 || !locked;
}

}  // namespace

// ---- restoring ---------------------------------------------------------------------

int CanRestore(CUIMgr* manager, DWORD function) {
    if (manager == nullptr || manager->Core() == nullptr) return 0;
    UICore::IUICore* core = manager->Core();
    DWORD lock = 0;
    if ((function >= 204 && function <= 209) || function == 508)
        lock = 517;
    else if (function == 210)
        lock = 516;
    else if (function == 211)
        lock = 515;
    else if (function == 509)
        lock = 518;
    else if (function == 502)
        return Restorable502(core) ? 1 : 0;
    // Function 206, for example, has lock 517: with 517 at item 1 the answer below is 0, at item 2
    // or without a current item it is 1. A function outside the list above has no lock and is
    // free.
    if (lock == 0) return 1;
    DWORD v = 0;
    return Current(core, lock, &v) && v == 1 ? 0 : 1;
}

int RestoreDefaultPaper(CUIMgr* manager, DWORD function) {
    if (manager == nullptr || manager->Core() == nullptr) return 0;
    DWORD item = 0;
    if (!DefaultItem(manager, function, &item)) return 0;
    // With default 9, a locale paper of 1 and a function that offers item 1, item 1 is selected.
    // If the function lacks item 1, or the model's language is 1041, item 9 stays.
    if (manager->LogPrinter().wLangID != kJapanese && item == 9) {
        const DWORD local = UICore::QueryLocaleDefaultPaper();
        if (local != item && HasItem(manager->Core(), function, local)) item = local;
    }
    return Select(manager, function, item);
}

int Restore(CUIMgr* manager, DWORD function) {
    if (manager == nullptr || manager->Core() == nullptr) return 0;
    // The papers are taken out before their kind is looked at, because only RestoreDefaultPaper
    // weighs the locale's paper.
    if (function == 200 || function == 203) return RestoreDefaultPaper(manager, function);
    UICore::IUICore* core = manager->Core();
    switch (core->GetFunctionKind(function)) {
    case 1: {
        std::vector<DWORD> items;
        if (!core->GetItemIds(function, items)) return 0;
        // The first failure ends the loop with 0, and functions selected before it keep their
        // restored items. An empty item list counts as success.
        for (DWORD item : items) {
            LONG named = 0;
            DWORD def = 0;
            if (!core->GetItemAttributeInt(function, item, u"g", &named) ||
                !DefaultItem(manager, static_cast<DWORD>(named), &def) ||
                !Select(manager, static_cast<DWORD>(named), def))
                return 0;
        }
        return 1;
    }
    case 2: {
        CInstallDefaultValue installed;
        LONG x = 0;
        // The installed default is read completely before anything is written, so a missing one
        // leaves the function as it was.
        if (!installed.Load(core, function) || installed.Item() == nullptr || !installed.Item()->GetXValue(&x))
            return 0;
        // The number is item 0's value (its "x" child), as the number
        // controls and the conversion read it.
        if (UICore::CUICore* xml = XmlCore(manager)) {
            UICore::CCoreItemInfo* item = xml->FindItem(function, 0);
            if (item == nullptr || !item->SetXValue(x)) return 0;
        } else if (!core->SetItemAttributeInt(function, 0, u"x", x)) {
            return 0;
        }
        // Item 0 is selected after its value is written, so a failed write never reaches the
        // selection.
        return Select(manager, function, 0);
    }
    case 4: {
        CInstallDefaultValue installed;
        std::u16string text;
        if (!installed.GetDefaultText(core, function, &text)) return 0;
        if (UICore::CUICore* xml = XmlCore(manager)) {
            UICore::CCoreItemInfo* item = xml->FindItem(function, 0);
            if (item == nullptr) return 0;
            item->SetText(UICore::kTagY, text.c_str());
        } else if (!core->SetItemAttribute(function, 0, UICore::kTagY, text.c_str())) {
            return 0;
        }
        return Select(manager, function, 0);
    }
    default: {
        DWORD def = 0;
        return DefaultItem(manager, function, &def) ? Select(manager, function, def) : 0;
    }
    }
}

int RestoreDefaultFunctions(CPsDlgObj* dialog) {
    CUIProcMgr* manager = dialog != nullptr ? dialog->Manager() : nullptr;
    // Without an XML core there are no "bg" marks to read here: nothing is restored and the answer
    // is still 1.
    UICore::CUICore* xml = XmlCore(manager);
    if (xml == nullptr) return 1;
    std::vector<DWORD> all;
    xml->GetFunctionIds(all);
    std::set<DWORD> marked;
    for (DWORD f : all) {
        LONG bg = 0;
        UICore::CCoreFunction* fn = xml->FindFunction(f);
        // Bit 0 alone decides: a "bg" of 3 marks the function, a "bg" of 2 does not.
        if (fn != nullptr && fn->GetAttributeInt(nullptr, u"bg", &bg) && (bg & 1)) marked.insert(f);
    }
    std::vector<DWORD> changed;
    xml->CopyChangedIds(changed);
    for (DWORD f : changed) {
        // A changed function that is locked now stays in marked, so the later passes ask again;
        // restoring its lock function in the meantime may have freed it. One that was tried is
        // erased whatever Restore answered.
        if (marked.count(f) == 0 || !CanRestore(manager, f)) continue;
        Restore(manager, f);
        marked.erase(f);
    }
    // 502 is held back because its rule reads 516, 517 and 591, which ascending order would
    // restore only after it.
    for (DWORD f : marked)
        if (f != 502 && CanRestore(manager, f)) Restore(manager, f);
    if (marked.count(502) && CanRestore(manager, 502)) Restore(manager, 502);
    return 1;
}

DWORD LocaleDefaultPaper() {
    WCHAR text[8] = {};
    // Both characters are tested so that only the exact text "1" means letter; "8" or a failed
    // call falls through to 9.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, text, 8) > 0 && text[0] == u'1' && text[1] == 0)
        return 1;
    return 9;
}

void InstallLocalePaperService() {
    static std::once_flag once;
    std::call_once(once, [] { UICore::SetLocalePaperQuery(&LocaleDefaultPaper); });
}

// ---- the dialog's functions, texts, messages ----------------------------------------

void GetDialogFunctions(WORD templateId, CUIProcMgr* manager, std::vector<std::pair<DWORD, DWORD>>* out,
                        int filter) {
    if (out == nullptr || manager == nullptr) return;
    const ControlTableEntry* table = FindDialogResource(templateId, manager);
    if (table == nullptr) return;
    // With a filter of 0 the function object stays empty. Otherwise it answers false for controls
    // 17111 and 17134 and true for the others.
    FunctionFilter refuse;
    if (filter) refuse = [](DWORD, DWORD control) { return control != 17111 && control != 17134; };
    GatherDialogFunctions(manager, table, &manager->PageData(), out, refuse);
}

void CutAtLineBreak(std::u16string* text) {
    if (text == nullptr) return;
    // Only the pair counts: "a\nb\r\nc" becomes "a\nb", and a text that starts with CR LF becomes
    // empty.
    const size_t at = text->find(u"\r\n");
    if (at != std::u16string::npos) text->resize(at);
}

void TrimTrailingLineBreaks(std::u16string* text) {
    if (text == nullptr) return;
    // "AB \r\n" loses the pair first and the blank next, leaving "AB". The loop needs two
    // characters, so a single blank stays, while a text of just CR LF becomes empty.
    while (text->size() >= 2) {
        const size_t n = text->size();
        if ((*text)[n - 2] == u'\r' && (*text)[n - 1] == u'\n')
            text->resize(n - 2);
        else if ((*text)[n - 1] == u' ' || (*text)[n - 1] == u'\u3000')
            text->resize(n - 1);
        else
            break;
    }
}

int MessageBoxByID(HWND parent, CUIMgr* manager, DWORD textId, DWORD captionId, UINT style) {
    std::u16string text, caption;
    // The box appears even without a manager, with both texts empty.
    if (manager != nullptr) {
        if (!manager->Resources().GetString(textId, &text)) text.clear();
        if (!manager->Resources().GetString(captionId, &caption)) caption.clear();
    }
    return MessageBoxW(parent, text.c_str(), caption.c_str(), style);
}

void SetNextHideMessageMaker(NextHideMessageMaker maker) {
    // An empty maker is allowed and brings the plain dialog back for the next notice.
    std::lock_guard g(MakerMutex());
    Maker() = std::move(maker);
}

INT_PTR ShowNextHideMessage(CPsDlgObj* dialog, int messageId, const WCHAR* text) {
    if (dialog == nullptr || dialog->Manager() == nullptr) return 0;
    CUIProcMgr* manager = dialog->Manager();
    std::u16string driver, printer;
    // The hidden state is looked up by driver and printer together, so when either name or the key
    // path cannot be had, the notice is shown.
    if (GetDriverNameForInstall(manager, &driver) && GetPrinterName(manager, &printer)) {
        CHideMessageAUDF hide;
        if (hide.BuildKeyPath(driver.c_str(), printer.c_str()) && hide.GetHide(messageId)) return 1;
    }
    std::u16string message;
    if (text != nullptr)
        message = text;
    else if (!manager->Resources().GetString(DWORD(messageId), &message))
        message.clear();
    // The maker is copied under the lock and called outside it, so a maker that itself calls
    // SetNextHideMessageMaker does not deadlock on the mutex.
    NextHideMessageMaker maker;
    {
        std::lock_guard g(MakerMutex());
        maker = Maker();
    }
    constexpr DWORD kCaption = 2002;
    constexpr UINT kStyle = MB_ICONEXCLAMATION;
    // The dialog is owned here and destroyed after DoModal returns. A maker that answers null ends
    // in 0. The plain dialog is given neither the message nor the caption.
    std::unique_ptr<CPsDlgObj> notice(maker ? maker(manager, messageId, kCaption, kStyle, message)
                                            : new CNormalDlg(manager, kNextHideMessageDialog, -1));
    if (!notice) return 0;
    return notice->DoModal(dialog->GetHwnd());
}

}  // namespace UIProc
