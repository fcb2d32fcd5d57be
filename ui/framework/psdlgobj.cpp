/*
 * Connects windows to dialog objects and runs the life of a settings dialog. The first message
 * that carries an object pointer binds it to the window; later messages go through WindowProc to
 * handlers that pick a control by type and id. At WM_INITDIALOG the controls are made from the
 * template's table and then initialized, at WM_DESTROY they are terminated, and the destructor
 * deletes them. Pages are deleted when their window goes, while modal objects stay with their
 * caller. The manager supplies the core, resources, templates and page data, and modal dialogs can
 * keep a core snapshot to roll back to.
 */
#include "ui/framework/psdlgobj.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/core/uicore.h"
#include "ui/core/corefunction.h"
#include "ui/ddi/pagedata.h"
#include "ui/framework/tooltip.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

// Shared by all dialog objects; null stands for the window system's own function.
CreatePageFunction g_createPage = nullptr;

// The XML UI core of a manager (snapshots and the changed functions), or
// null.
UICore::CUICore* XmlCoreOf(CUIProcMgr* manager) {
    if (manager == nullptr || manager->Core() == nullptr) return nullptr;
    UserIF::CCreateUICoreMgr& creator = manager->Manager().Creator();
    // Callers take null as "no snapshots and no list of changed functions", which is also the
    // answer in Core2 mode.
    return creator.Core2Mode() ? nullptr : creator.XmlCore();
}

// One formatted piece of the information box: at most 1,024 characters
// with its terminator.
void AppendPiece(std::u16string* text, std::u16string piece) {
    // Limits the single piece, not the whole text: a piece of 1,500 characters loses its last 477,
    // and pieces added later still appear in full.
    if (piece.size() > 1023) piece.resize(1023);
    *text += piece;
}

std::u16string Num(long long v) { return zv::ToU16(std::to_string(v)); }

}  // namespace

void SetCreatePageFunction(CreatePageFunction function) { g_createPage = function; }

HPROPSHEETPAGE CallCreatePropertySheetPage(const PROPSHEETPAGEW* page) {
    return g_createPage != nullptr ? g_createPage(page) : CreatePropertySheetPageW(page);
}

// ---- the binding ---------------------------------------------------------------

LRESULT DispatchDlgMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int page) {
    // The window property is the lasting link from window to object. It is empty until a message
    // brings the pointer, so the search below runs just for those first messages.
    auto* object = static_cast<CWndBase*>(GetPropW(hwnd, kCppClassProperty));
    if (object == nullptr) {
        if (msg == WM_CREATE || msg == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (create != nullptr) object = static_cast<CWndBase*>(create->lpCreateParams);
        } else if (msg == WM_INITDIALOG) {
            // The two kinds of dialog deliver the object differently: a page gets a pointer to its
            // PROPSHEETPAGEW, whose lParam holds the object, while a modal dialog gets the object
            // itself. Both are read back as CWndBase*, so the stored value must be a pointer of
            // that type; one to a derived class could have another address.
            if (page) {
                const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
                if (sheetPage != nullptr) object = reinterpret_cast<CWndBase*>(sheetPage->lParam);
            } else {
                object = reinterpret_cast<CWndBase*>(lParam);
            }
        }
        const bool isDialog = GetWindowLongPtrW(hwnd, DWLP_DLGPROC) != 0;
        // Windows sends messages such as WM_SETFONT before WM_INITDIALOG. With no object yet, a
        // dialog answers 0, meaning not handled, and leaves the default to the dialog manager; a
        // plain window has to call DefWindowProcW itself.
        if (object == nullptr) return isDialog ? 0 : DefWindowProcW(hwnd, msg, wParam, lParam);
        // These fields must be set before WindowProc runs, which chooses its path by isDialog_,
        // and whose handlers use hwnd_.
        object->page_ = page;
        object->hwnd_ = hwnd;
        object->isDialog_ = isDialog ? 1 : 0;
        SetPropW(hwnd, kCppClassProperty, object);
    }
    const LRESULT result = object->WindowProc(hwnd, msg, wParam, lParam);
    // Comes after WindowProc so that the destroy handlers still have hwnd_ and the property. A
    // page has no other owner here and is deleted; the object must not be touched after that,
    // which is why the result was kept in a local.
    if (msg == WM_DESTROY) {
        RemovePropW(hwnd, kCppClassProperty);
        object->hwnd_ = nullptr;
        if (object->page_) delete object;
    }
    return result;
}

INT_PTR ModalDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DispatchDlgMessage(hwnd, msg, wParam, lParam, 0);
}

INT_PTR PageDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DispatchDlgMessage(hwnd, msg, wParam, lParam, 1);
}

// ---- CControlMgr ---------------------------------------------------------------

CControlMgr::CControlMgr(CUIProcMgr* manager, WORD templateId) : manager_(manager), templateId_(templateId) {}

// The menu is still there when the object is destroyed without having received WM_DESTROY, for
// example when its window was never made.
CControlMgr::~CControlMgr() {
    DeleteControls();
    if (popup_ != nullptr) DestroyMenu(popup_);
}

void CControlMgr::DeleteControls() {
    if (!controls_) return;
    for (auto& [type, control] : *controls_) delete control;
    controls_.reset();
}

// Takes ownership: DeleteControls deletes what is put in here. The map is keyed by control type,
// and controls of one type keep their order of insertion. The pointer must not be null.
void CControlMgr::InsertControl(IComCtrl* control) {
    if (!controls_) controls_ = std::make_unique<std::multimap<int, IComCtrl*>>();
    controls_->emplace(control->GetCtrlType(), control);
}

// Returns a copy of the pointers, so a handler that inserts controls does not disturb a loop over
// the list. Deleting a control during such a loop would still leave a dangling pointer in it.
std::vector<IComCtrl*> CControlMgr::Controls() const {
    std::vector<IComCtrl*> out;
    if (controls_) {
        out.reserve(controls_->size());
        for (const auto& [type, control] : *controls_) out.push_back(control);
    }
    return out;
}

// Asks the control through IsCtrlId instead of comparing ids, so a control can answer for more
// than one id. The first one inserted wins.
IComCtrl* CControlMgr::FirstOfType(int type, DWORD id) const {
    if (!controls_) return nullptr;
    auto [first, last] = controls_->equal_range(type);
    for (auto it = first; it != last; ++it)
        if (it->second->IsCtrlId(id)) return it->second;
    return nullptr;
}

LRESULT CControlMgr::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!isDialog_) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        return OnDestroy();
    case WM_DRAWITEM:
        return OnDrawItem(wParam, reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    case WM_MEASUREITEM:
        return OnMeasureItem(wParam, lParam);
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // A null header still reaches OnNotify, so an override has to accept null.
        if (header == nullptr) return OnNotify(header);
        switch (header->code) {
        case TTN_GETDISPINFOW:
            return OnGetDispInfo(reinterpret_cast<NMTTDISPINFOW*>(lParam));
        case PSN_QUERYCANCEL:
            return OnQueryCancel();
        case PSN_HELP:
            return OnSheetHelp();
        case PSN_APPLY:
            return OnApply();
        case PSN_KILLACTIVE:
            return OnKillActive();
        case PSN_SETACTIVE:
            return OnSetActive();
        default:
            return OnNotify(header);
        }
    }
    case WM_HELP:
        return OnHelp();
    case WM_CONTEXTMENU:
        return OnContextMenu(lParam);
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        return OnCommand(wParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
        return OnScroll(lParam);
    default:
        return OnMessage(msg, wParam, lParam);
    }
}

int CControlMgr::OnInitDialog() {
    // Setting up a control can send notifications back to this dialog; the flag stays raised
    // meanwhile so that code can tell them from the user's input.
    initializing_ = 1;
    if (manager_ != nullptr && manager_->UIMode() == kUIModeInspect && popup_ == nullptr) popup_ = CreatePopupMenu();
    for (IComCtrl* control : Controls()) control->Initialize();
    initializing_ = 0;
    return 1;
}

// The notification code picks the group of control types, and the id then finds the control. The
// first type with a match settles the result: if that control lacks the expected interface, the
// answer is 0 and no further type is tried.
int CControlMgr::OnCommand(WPARAM wParam) {
    const WORD id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    switch (code) {
    case 0:
        if (IComCtrl* c = FirstOfType(kCtrlButton, id)) {
            auto* button = dynamic_cast<IButton*>(c);
            if (button == nullptr) return 0;
            HWND window = GetDlgItem(hwnd_, c->GetCtrlId());
            // Moving the focus first makes the field being edited lose it, so its kill-focus
            // handling runs before the button acts on the settings.
            if (window != nullptr && GetFocus() != window) SetFocus(window);
            return button->OnClicked();
        }
        if (IComCtrl* c = FirstOfType(kCtrlCheckBox, id)) {
            auto* box = dynamic_cast<ICheckBox*>(c);
            return box != nullptr ? box->OnClicked() : 0;
        }
        if (IComCtrl* c = FirstOfType(kCtrlRadio, id)) {
            auto* radio = dynamic_cast<IRadio*>(c);
            return radio != nullptr ? radio->OnClicked() : 0;
        }
        // A picture that answers clicks (SS_NOTIFY) as a button does.
        if (IComCtrl* c = FirstOfType(kCtrlStatic, id)) {
            auto* picture = dynamic_cast<IButton*>(c);
            return picture != nullptr ? picture->OnClicked() : 0;
        }
        return 0;
    // Combo boxes and list boxes both report a changed selection with code 1, so one case serves
    // both.
    case 1:
        if (IComCtrl* c = FirstOfType(kCtrlCombo, id)) {
            auto* combo = dynamic_cast<ICombo*>(c);
            return combo != nullptr ? combo->OnSelChange() : 0;
        }
        if (IComCtrl* c = FirstOfType(kCtrlTextArea, id)) {
            auto* list = dynamic_cast<ITextArea*>(c);
            return list != nullptr ? list->OnSelChange() : 0;
        }
        return 0;
    case kNotifyChange:
        for (int type : {kCtrlText, kCtrlSpinText})
            if (IComCtrl* c = FirstOfType(type, id)) {
                auto* text = dynamic_cast<IText*>(c);
                return text != nullptr ? text->OnChange() : 0;
            }
        return 0;
    // Remaining codes are passed on unchanged to combos and text fields. The kill-focus
    // notifications that OnApply makes up arrive here too.
    default:
        if (IComCtrl* c = FirstOfType(kCtrlCombo, id)) {
            auto* combo = dynamic_cast<ICombo*>(c);
            return combo != nullptr ? combo->OnNotify(code) : 0;
        }
        for (int type : {kCtrlText, kCtrlSpinText})
            if (IComCtrl* c = FirstOfType(type, id)) {
                auto* text = dynamic_cast<IText*>(c);
                return text != nullptr ? text->OnNotify(code) : 0;
            }
        return 0;
    }
}

int CControlMgr::OnDrawItem(WPARAM controlId, DRAWITEMSTRUCT* item) {
    const DWORD id = DWORD(controlId);
    // The order decides which control draws when controls of several types answer to the same id.
    // As in OnCommand, a failed cast ends the search with 0.
    for (int type : {kCtrlSpinText, kCtrlSlider, kCtrlButton, kCtrlTextArea, kCtrlIcon, kCtrlCombo, kCtrlStatic}) {
        IComCtrl* c = FirstOfType(type, id);
        if (c == nullptr) continue;
        switch (type) {
        case kCtrlSpinText: {
            auto* i = dynamic_cast<ISpin*>(c);
            return i != nullptr ? i->Draw(item) : 0;
        }
        case kCtrlSlider: {
            auto* i = dynamic_cast<ISlider*>(c);
            return i != nullptr ? i->Draw(item) : 0;
        }
        case kCtrlButton: {
            auto* i = dynamic_cast<IButton*>(c);
            return i != nullptr ? i->Draw(item) : 0;
        }
        case kCtrlTextArea: {
            auto* i = dynamic_cast<ITextArea*>(c);
            return i != nullptr ? i->Draw(item) : 0;
        }
        case kCtrlIcon: {
            auto* i = dynamic_cast<IIcon*>(c);
            return i != nullptr ? i->Draw(item) : 0;
        }
        case kCtrlCombo: {
            auto* i = dynamic_cast<ICombo*>(c);
            return i != nullptr ? i->Draw(item) : 0;
        }
        default: {
            auto* i = dynamic_cast<IStatic*>(c);
            return i != nullptr ? i->Draw(item) : 0;
        }
        }
    }
    return 0;
}

int CControlMgr::OnMeasureItem(WPARAM wParam, LPARAM lParam) {
    for (IComCtrl* control : Controls()) {
        if (!control->IsCtrlId(DWORD(wParam))) continue;
        auto* measure = dynamic_cast<IMeasureItem*>(control);
        // A control that matches but does not want to measure does not stop the loop; a later one
        // with the same id may still answer.
        if (measure != nullptr && measure->GetMeasureFlag()) return measure->MeasureItem(wParam, lParam);
    }
    return 0;
}

int CControlMgr::OnScroll(LPARAM scrollWindow) {
    // The message names the scrolling window, not the control object. For a spin field that window
    // is the spin part with its own id, so GetSpinId is compared; a slider is found by its control
    // id.
    const int id = GetDlgCtrlID(reinterpret_cast<HWND>(scrollWindow));
    if (controls_) {
        auto [first, last] = controls_->equal_range(kCtrlSpinText);
        for (auto it = first; it != last; ++it) {
            auto* spin = dynamic_cast<ISpin*>(it->second);
            if (spin != nullptr && spin->GetSpinId() == WORD(id)) return spin->OnScroll();
        }
    }
    if (IComCtrl* c = FirstOfType(kCtrlSlider, DWORD(id))) {
        auto* slider = dynamic_cast<ISlider*>(c);
        return slider != nullptr ? slider->OnScroll() : 0;
    }
    return 0;
}

int CControlMgr::OnGetDispInfo(NMTTDISPINFOW* info) {
    if (info == nullptr) return 1;
    // The tool's window: a tool added with TTF_IDISHWND is named by its
    // window in idFrom (hwndFrom is the tooltip control).
    HWND tool = (info->uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(info->hdr.idFrom) : info->hdr.hwndFrom;
    const DWORD stringId = GetTooltipID(DWORD(GetDlgCtrlID(tool)));
    std::u16string text;
    if (stringId != 0 && manager_ != nullptr) manager_->Resources().GetString(stringId, &text);
    // szText holds 80 characters, so a string of 100 is cut to 79 plus the terminator. Without a
    // string id or a manager the text stays empty and an empty tip is returned.
    const size_t n = std::min<size_t>(text.size(), 79);
    std::copy_n(text.data(), n, info->szText);
    info->szText[n] = 0;
    return 1;
}

int CControlMgr::ControlAt(POINT client) const {
    HWND child = RealChildWindowFromPoint(hwnd_, client);
    // RealChildWindowFromPoint returns the dialog itself when no child lies under the point; that
    // and a point outside both count as no control.
    if (child == nullptr || child == hwnd_) return 0;
    return GetDlgCtrlID(child);
}

void CControlMgr::ShowHelp(DWORD helpId, int type) {
    if (manager_ == nullptr) return;
    manager_->Help().Show(hwnd_, &manager_->Resources(), type, helpId, manager_->GetContextMenuStringID());
}

int CControlMgr::OnHelp() {
    if (manager_ == nullptr) return 0;
    POINT pt{};
    // Help follows the mouse position even when it was asked for with the keyboard, since the
    // message's own data is not passed to this handler.
    GetCursorPos(&pt);
    ScreenToClient(hwnd_, &pt);
    const int id = ControlAt(pt);
    if (id != 0)
        if (DWORD help = GetHelpID(DWORD(id))) ShowHelp(help, kHelpWhatsThis);
    return 1;
}

int CControlMgr::OnContextMenu(LPARAM screenPoint) {
    // The halves are signed: on a monitor to the left of the main one x can be negative. 0xFFF6
    // must become -10; taken as unsigned it would be 65526, far off the dialog.
    const POINT screen{short(LOWORD(screenPoint)), short(HIWORD(screenPoint))};
    if (manager_ != nullptr && manager_->UIMode() == kUIModeInspect) {
        ShowInspectionMenu(screen);
        return 1;
    }
    POINT pt = screen;
    ScreenToClient(hwnd_, &pt);
    const int id = ControlAt(pt);
    if (id != 0)
        if (DWORD help = GetHelpID(DWORD(id))) ShowHelp(help, kHelpContextMenu);
    return 1;
}

void CControlMgr::ShowInspectionMenu(POINT screen) {
    POINT pt = screen;
    ScreenToClient(hwnd_, &pt);
    const int id = ControlAt(pt);
    if (id == 0) return;
    // The menu is rebuilt each time because its entries depend on the control under the pointer.
    // The previous one must be destroyed first or its handle would leak.
    if (popup_ != nullptr) DestroyMenu(popup_);
    popup_ = CreatePopupMenu();
    AppendMenuW(popup_, MF_STRING, 2, u"Information");
    const DWORD help = GetHelpID(DWORD(id));
    if (help != 0) {
        AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(popup_, MF_STRING, 1, u"what's this");
    }
    // TPM_RETURNCMD hands back the chosen id instead of posting WM_COMMAND, where 1 and 2 would be
    // taken for control ids. A dismissed menu gives 0 and nothing happens; 1 can come back only
    // when a help id exists.
    const int command = TrackPopupMenu(popup_, TPM_RETURNCMD, screen.x, screen.y, 0, hwnd_, nullptr);
    if (command == 1)
        ShowHelp(help, kHelpWhatsThis);
    else if (command == 2)
        ShowInformation(id);
}

void CControlMgr::ShowInformation(int controlId) {
    // Needs a manager; OnContextMenu opens the inspection menu only when there is one.
    const DWORD functionId = manager_->PageData().GetControlData(DWORD(controlId)).functionId;
    std::u16string text;
    AppendPiece(&text, u"Dialog ID = " + Num(templateId_) + u"\nControl ID = " + Num(controlId));
    UICore::IUICore* core = manager_->Core();
    if (functionId == 0 || core == nullptr) {
        AppendPiece(&text, u"\nFunction is not exist");
    } else {
        AppendPiece(&text, u"\nFunction ID = " + Num(functionId));
        const int kind = core->GetFunctionKind(functionId);
        AppendPiece(&text, kind == 0   ? u"\nFunction Type = SELECT"
                           : kind == 1 ? u"\nFunction Type = MULTI_SELECT"
                           : kind == 4 ? u"\nFunction Type = STRING"
                                       : u"\nFunction Type = NUMERIC");
        if (kind == 0 || kind == 1) {
            AppendPiece(&text, u"\n\nItems:");
            std::vector<DWORD> items;
            core->GetItemIds(functionId, items);
            for (DWORD item : items) {
                std::u16string name;
                LONG j = 0;
                // An item's name has three sources. Function 221 takes the item's "af" attribute,
                // and the name stays empty if there is none. Other functions use the resource
                // string numbered by the J value, and fall back to the item's own text when that
                // value is missing or 0.
                if (functionId == 221) {
                    WCHAR buffer[1024] = {};
                    if (core->GetItemAttribute(functionId, item, u"af", buffer, 1024)) name = buffer;
                } else if (core->GetItemJValue(functionId, item, &j) && j != 0) {
                    manager_->Resources().GetString(DWORD(j), &name);
                } else {
                    core->GetItemZText(functionId, item, &name);
                }
                const bool shown = core->IsItemVisible(functionId, item, 1, 0) != 0;
                AppendPiece(&text, (shown ? u"\n " : u"\n (Hide) ") + Num(item) + u" = " + name);
            }
        }
    }
    MessageBoxW(hwnd_, text.c_str(), u"Information", MB_OK);
}

int CControlMgr::OnDestroy() {
    // The controls are told to let go of their windows while these still exist, because a parent
    // gets WM_DESTROY before its children. The objects themselves live on until DeleteControls.
    for (IComCtrl* control : Controls()) control->Terminate();
    if (popup_ != nullptr) {
        DestroyMenu(popup_);
        popup_ = nullptr;
    }
    return 1;
}

// 0 tells the dialog manager that the message was not handled, so its default processing follows.
LRESULT CControlMgr::OnMessage(UINT, WPARAM, LPARAM) { return 0; }

DWORD CControlMgr::GetHelpID(DWORD id) {
    if (table_ == nullptr) return 0;
    // The table ends with an entry whose control id is 0, so 0 can't be looked up. Without a
    // manager the main help id is used, as if the model language were usable.
    for (const ControlTableEntry* e = table_; e->controlId != 0; ++e) {
        if (e->controlId != id) continue;
        const bool usable = manager_ == nullptr || manager_->LogPrinter().modelLanguageUsable;
        return usable ? e->helpId : e->helpIdAlt;
    }
    return 0;
}

DWORD CControlMgr::GetTooltipID(DWORD id) {
    if (table_ == nullptr) return 0;
    for (const ControlTableEntry* e = table_; e->controlId != 0; ++e)
        if (e->controlId == id) return e->tooltipId;
    return 0;
}

// ---- CPsDlgObj -----------------------------------------------------------------

CPsDlgObj::CPsDlgObj(CUIProcMgr* manager, PFNCOMPROPSHEET callback, HANDLE comPropSheet, WORD templateId)
    : CControlMgr(manager, templateId), callback_(callback), comPropSheet_(comPropSheet), applied_(1) {
    // The window binding sets page_ again, but code that runs before it must already see a page.
    // The applied flag starts at 1 and drops to 0 in InitDialog, so a page whose window was never
    // opened counts as applied.
    page_ = 1;
    Construct();
}

// A negative slot means that DoModal takes no snapshot.
CPsDlgObj::CPsDlgObj(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot)
    : CControlMgr(manager, templateId), snapshotSlot_(snapshotSlot) {
    Construct();
}

void CPsDlgObj::Construct() {
    // Without a manager there is no tooltip and no table: CreateControls then returns 0, and help
    // and tooltip lookups find nothing.
    if (manager_ == nullptr) return;
    manager_->Register(this);
    tooltip_ = std::make_unique<CToolTip>(manager_);
    table_ = FindDialogResource(templateId_, manager_);
}

CPsDlgObj::~CPsDlgObj() {
    // The controls are deleted later, by the base destructor, when this class's part is already
    // gone; their destructors must not call back into it.
    if (manager_ != nullptr) manager_->Unregister(this);
}

int CPsDlgObj::OnInitDialog() {
    if (tooltip_) tooltip_->Attach(hwnd_);
    // InitDialog makes the controls that the base call then initializes, so the order can't be
    // swapped. Its result is dropped: a dialog whose controls could not be made still opens.
    InitDialog();
    return CControlMgr::OnInitDialog();
}

int CPsDlgObj::OnDestroy() {
    // Controls end first, then the derived class's hook runs, and the tooltip is detached last, so
    // both can still use it.
    CControlMgr::OnDestroy();
    const int result = OnDestroyDialog();
    if (tooltip_) tooltip_->Detach();
    return result;
}

int CPsDlgObj::OnSetActive() {
    RefreshAll(1);
    return 1;
}

int CPsDlgObj::OnApply() {
    if (!page_) return 1;
    // Applying with the keyboard can leave the focus in a field whose text has not been taken over
    // yet. Acting as if each control had lost the focus makes it store its value before the page
    // counts as applied.
    for (IComCtrl* control : Controls()) OnCommand(MAKEWPARAM(control->GetCtrlId(), kNotifyKillFocus));
    applied_ = 1;
    if (callback_ != nullptr) {
        // The result is recorded under the handle that CreatePage received from the same host.
        callback_(comPropSheet_, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(pageHandle_), CPSUI_OK);
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, PSNRET_NOERROR);
    }
    return 1;
}

int CPsDlgObj::OnSheetHelp() {
    if (manager_ == nullptr) return 0;
    // The template id is looked up like a control id, so the table can carry an entry for the
    // dialog itself.
    ShowHelp(GetHelpID(templateId_), kHelpTopic);
    return 1;
}

int CPsDlgObj::OnQueryCancel() { return 1; }
int CPsDlgObj::OnKillActive() { return 1; }
int CPsDlgObj::OnNotify(NMHDR*) { return 1; }
CControlMgr* CPsDlgObj::GetControlManager() { return this; }

int CPsDlgObj::InitDialog() {
    if (page_) applied_ = 0;
    return 1;
}

int CPsDlgObj::OnDestroyDialog() { return 0; }

HPROPSHEETPAGE CPsDlgObj::CreatePage() {
    if (manager_ == nullptr) return nullptr;
    const BYTE* bytes = nullptr;
    if (!manager_->Templates().GetDlgTemplate(&manager_->Resources(), templateId_, &bytes) || bytes == nullptr)
        return nullptr;
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof(PROPSHEETPAGEW);
    page.dwFlags = PSP_DLGINDIRECT | PSP_HASHELP;
    // The page only refers to the template bytes, so they have to stay valid until the sheet has
    // created the page's window.
    page.pResource = bytes;
    page.pfnDlgProc = PageDlgProc;
    page.lParam = DialogParam(this);
    // Both the callback and its sheet handle are needed to go through the host. Only this branch
    // keeps the page handle, which OnApply later reports its result with.
    if (callback_ != nullptr && comPropSheet_ != nullptr) {
        pageHandle_ = reinterpret_cast<HPROPSHEETPAGE>(
            callback_(comPropSheet_, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0));
        return pageHandle_;
    }
    return CallCreatePropertySheetPage(&page);
}

INT_PTR CPsDlgObj::DoModal(HWND parent) {
    if (manager_ == nullptr) return 0;
    // The snapshot has to be taken before the dialog can change anything. If a slot is given but
    // the core can't save, the dialog is not shown and the result is 0.
    if (snapshotSlot_ >= 0) {
        UICore::CUICore* core = XmlCoreOf(manager_);
        if (core == nullptr || !core->SaveSnapshot(snapshotSlot_)) return 0;
    }
    const BYTE* bytes = nullptr;
    size_t size = 0;
    if (!manager_->Templates().GetDlgTemplate(&manager_->Resources(), templateId_, &bytes, &size) ||
        bytes == nullptr)
        return 0;
    zv::SetNextDialogId(templateId_);
    const INT_PTR result = zv::DialogBoxFromBytes(nullptr, bytes, size, parent, ModalDlgProc, DialogParam(this));
    // The OK and Cancel buttons keep or roll back the dialog's changes and
    // drop its snapshot. A dialog that ended otherwise (closed by the window
    // system, a button of its own ending it with another result, or never
    // shown) still holds it: an end other than OK rolls back, and the
    // snapshot goes in every case, so the opener's settings never keep what
    // a cancelled dialog changed.
    if (snapshotSlot_ >= 0)
        if (UICore::CUICore* core = XmlCoreOf(manager_)) {
            // Restoring reads the snapshot, so it has to precede the delete. After the dialog's
            // own OK or Cancel handling the slot may already be empty when these calls come.
            if (result != IDOK) core->RestoreSnapshot(snapshotSlot_);
            core->DeleteSnapshot(snapshotSlot_);
        }
    return result;
}

int CPsDlgObj::CreateControls() {
    if (table_ == nullptr) return 0;
    std::vector<DWORD> codes;
    for (const ControlTableEntry* e = table_; e->controlId != 0; ++e)
        if (e->create) codes.push_back((e->kind << 16) | (e->controlId & 0xFFFF));
    std::vector<IComCtrl*> made;
    try {
        // The new controls are collected apart and enter the map only when all are made. If one
        // throws, those before it are deleted and the dialog's own list is left as it was.
        for (DWORD code : codes) made.push_back(CreateControl(code, this));
    } catch (...) {
        for (IComCtrl* control : made) delete control;
        return 0;
    }
    for (IComCtrl* control : made)
        if (control != nullptr) InsertControl(control);
    return 1;
}

IComCtrl* CPsDlgObj::FindControl(DWORD controlId) const {
    // Looked up in the controls themselves, in the order Controls() lists
    // them: a refresh asks for each control's leaders, and a copy of the
    // list per question was most of a dialog's allocations.
    if (!controls_) return nullptr;
    // Just the low 16 bits of the id are compared.
    for (const auto& [type, control] : *controls_)
        if (control->GetCtrlId() == WORD(controlId)) return control;
    return nullptr;
}

IComCtrl* CPsDlgObj::FindControlByFunctionID(DWORD functionId) const {
    if (table_ == nullptr || manager_ == nullptr) return nullptr;
    for (const ControlTableEntry* e = table_; e->controlId != 0; ++e)
        if (e->create && manager_->PageData().GetControlData(e->controlId).functionId == functionId)
            return FindControl(e->controlId);
    return nullptr;
}

int CPsDlgObj::RefreshControl(DWORD controlId, int flag) {
    // A missing control is no error: the result is 1 either way.
    if (IComCtrl* control = FindControl(controlId)) control->Refresh(flag);
    return 1;
}

int CPsDlgObj::RefreshAll(int flag, const std::set<DWORD>* skip) {
    for (IComCtrl* control : Controls())
        if (skip == nullptr || skip->count(control->GetCtrlId()) == 0) control->Refresh(flag);
    return 1;
}

int CPsDlgObj::RestoreDefaults() {
    if (controls_ && !controls_->empty()) {
        if (manager_ == nullptr || manager_->Core() == nullptr) return 0;
        std::map<DWORD, IComCtrl*> byFunction;
        for (IComCtrl* control : Controls()) {
            DWORD lookup = control->GetCtrlId();
            // A spin field's function is registered under the id of its spin part, not of its
            // text.
            if (control->GetCtrlType() == kCtrlSpinText)
                if (auto* spin = dynamic_cast<ISpin*>(control)) lookup = spin->GetSpinId();
            // A control bound to no function has no default to restore.
            const DWORD function = manager_->PageData().GetControlData(lookup).functionId;
            // emplace keeps the first control of a function, so a default is applied once even
            // when several controls share it.
            if (function != 0) byFunction.emplace(function, control);
        }
        std::vector<DWORD> changed;
        if (UICore::CUICore* core = XmlCoreOf(manager_)) core->CopyChangedIds(changed);
        std::set<DWORD> done;
        // Changed functions are reset first, in the order the core lists them, and the rest follow
        // by ascending id. With changed functions 822, 511, 822 and controls for 511, 632 and 822,
        // the order is 822, 511, 632. Without the XML core the list is empty and all go by id.
        for (DWORD function : changed) {
            auto it = byFunction.find(function);
            if (it == byFunction.end() || done.count(function)) continue;
            it->second->ApplyDefault();
            done.insert(function);
        }
        for (auto& [function, control] : byFunction)
            if (done.count(function) == 0) control->ApplyDefault();
    }
    // Drawn once at the end, since one default can alter what other controls show.
    return RefreshAll(1);
}

CPsDlgObj* CPsDlgObj::FindParentDlg() const {
    if (page_ || manager_ == nullptr || hwnd_ == nullptr) return nullptr;
    HWND parent = GetParent(hwnd_);
    if (parent == nullptr) return nullptr;
    std::vector<IPsDlgObj*>* list = manager_->GetWindowList();
    if (list == nullptr) return nullptr;
    auto find = [list](HWND window) -> CPsDlgObj* {
        if (window == nullptr) return nullptr;
        for (IPsDlgObj* entry : *list) {
            auto* dialog = dynamic_cast<CPsDlgObj*>(entry);
            if (dialog != nullptr && dialog->GetHwnd() == window) return dialog;
        }
        return nullptr;
    };
    if (CPsDlgObj* found = find(parent)) return found;
    // Windows makes the top-level window the owner of a modal dialog, so for one opened from a
    // page the parent is the sheet's frame, not the page. When the frame belongs to no dialog
    // object, its topmost child window is tried instead.
    return find(GetWindow(parent, GW_CHILD));
}

int GatherDialogFunctions(CUIProcMgr* manager, const ControlTableEntry* table, CUIPageData* pageData,
                          std::vector<std::pair<DWORD, DWORD>>* out, const FunctionFilter& filter) {
    if (out == nullptr) return 0;
    out->clear();
    if (table == nullptr || pageData == nullptr) return 0;
    UICore::CUICore* core = XmlCoreOf(manager);
    for (const ControlTableEntry* e = table; e->controlId != 0; ++e) {
        if (!e->create) continue;
        const DWORD function = pageData->GetControlData(e->controlId).functionId;
        if (function == 0) continue;
        if (core != nullptr) {
            LONG flags = 0;
            UICore::CCoreFunction* element = core->FindFunction(function);
            // Functions whose "bg" attribute has bit 0x2 are left out. Without the XML core the
            // attribute can't be read and none is dropped on this ground.
            if (element != nullptr && element->GetAttributeInt(nullptr, u"bg", &flags) && (flags & 0x2)) continue;
        }
        // The first control of a function represents it: if 10201 and 10203 were both bound to
        // 511, the list would hold just 511 with 10201. A function the filter turned down is not
        // in the list, so a later control of the same function gets another chance.
        if (std::any_of(out->begin(), out->end(), [&](const auto& p) { return p.first == function; })) continue;
        if (!filter || filter(function, e->controlId)) out->emplace_back(function, e->controlId);
    }
    return 1;
}

}  // namespace UIProc
