// UIProc::CPsDlgObj: the dialog object of every property page and dialog of
// the settings UI.  It is bound to its window through the window property
// "CPP_CLASS", owns one control object per control of its control table
// (made by the control factory, comctrl.h), routes the window messages to
// those controls, drives the page protocol of the property sheet, and runs
// itself as a modal dialog (DoModal) or hands itself to the sheet as a page
// (CreatePage).
//
// Class tree: CPsDlgObj over CControlMgr (the controls and their routing,
// the control table, IIDs and IPsDlgObj) over CWndBase (the window binding)
// over IMessageHandler.
//
// Ownership: a page's object deletes itself after its window's WM_DESTROY; a
// modal dialog's object belongs to the caller of DoModal.  The manager's
// window list holds the object without owning it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/core/errortrap.h"
#include "ui/ddi/iuiresource.h"
#include "ui/framework/comctrl.h"
#include "ui/framework/propsheet.h"
#include "ui/framework/winmgr.h"

struct NMTTDISPINFOW;
class CUIPageData;

namespace UIProc {

class CUIProcMgr;
class CToolTip;

// The window property that binds a window to its object.
inline constexpr WCHAR kCppClassProperty[] = u"CPP_CLASS";
// The edit notifications routed through OnCommand.
inline constexpr WORD kNotifyKillFocus = 0x200;
inline constexpr WORD kNotifyChange = 0x300;
// The help types of the help object: what's-this window, topic window,
// context menu.
inline constexpr int kHelpWhatsThis = 0;
inline constexpr int kHelpTopic = 1;
inline constexpr int kHelpContextMenu = 2;
// The inspection mode of the manager.
inline constexpr DWORD kUIModeInspect = 2;

class IMessageHandler {
public:
    virtual ~IMessageHandler() = default;  // 0
};

class CWndBase : public IMessageHandler, public CErrorTrap {
public:
    ~CWndBase() override = default;
    HWND GetHwnd() const { return hwnd_; }
    int IsDialog() const { return isDialog_; }
    int IsPage() const { return page_; }
    virtual LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    friend LRESULT DispatchDlgMessage(HWND, UINT, WPARAM, LPARAM, int);
    HWND hwnd_ = nullptr;
    int isDialog_ = 0;
    int page_ = 0;
};

class IIDs {
public:
    virtual ~IIDs() = default;                // 0
    virtual DWORD GetHelpID(DWORD id) = 0;    // 1
    virtual DWORD GetTooltipID(DWORD id) = 0; // 2
};

class CControlMgr : public CWndBase, public IIDs, public IPsDlgObj {
public:
    CControlMgr(CUIProcMgr* manager, WORD templateId);
    ~CControlMgr() override;
    CControlMgr(const CControlMgr&) = delete;
    CControlMgr& operator=(const CControlMgr&) = delete;

    // The slots, in order (0 is the destructor).
    // The controls' part: Initialize of every control with the
    // initialising flag set (and the inspection menu made in UI mode 2).
    virtual int OnInitDialog();                                      // 1
    virtual int OnDrawItem(WPARAM controlId, DRAWITEMSTRUCT* item);  // 2
    virtual int OnMeasureItem(WPARAM wParam, LPARAM lParam);         // 3
    virtual int OnCommand(WPARAM wParam);                            // 4
    virtual int OnScroll(LPARAM scrollWindow);                       // 5
    virtual int OnSetActive() = 0;                                   // 6
    virtual int OnApply() = 0;                                       // 7
    virtual int OnSheetHelp() = 0;                                   // 8
    virtual int OnQueryCancel() = 0;                                 // 9
    virtual int OnKillActive() = 0;                                  // 10
    virtual int OnGetDispInfo(NMTTDISPINFOW* info);                  // 11
    virtual int OnNotify(NMHDR* header) = 0;                         // 12
    virtual int OnHelp();                                            // 13
    virtual int OnContextMenu(LPARAM screenPoint);                   // 14
    // The controls' part: Terminate of every control, the menu destroyed.
    virtual int OnDestroy();                                         // 15
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;  // 16
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);               // 17
    virtual CControlMgr* GetControlManager() = 0;                    // 18

    // IIDs: the help id (by the model-language flag) and the tooltip string
    // of the first control-table entry with the id; 0 without one.
    DWORD GetHelpID(DWORD id) override;
    DWORD GetTooltipID(DWORD id) override;
    // IPsDlgObj.
    DWORD GetDialogTemplateID() const override { return templateId_; }

    CUIProcMgr* Manager() const { return manager_; }
    // The control table (from the manager's dialog-table cache); a dialog
    // whose table comes from elsewhere sets it.  Not owned.
    const ControlTableEntry* ControlTable() const { return table_; }
    void SetControlTable(const ControlTableEntry* table) { table_ = table; }
    int IsInitializing() const { return initializing_; }
    HMENU PopupMenu() const { return popup_; }
    // The controls in routing order (by type code, then creation order).
    std::vector<IComCtrl*> Controls() const;

protected:
    // The first control of the group of this type whose IsCtrlId matches.
    IComCtrl* FirstOfType(int type, DWORD id) const;
    void InsertControl(IComCtrl* control);
    void DeleteControls();
    // The child control under a point of this window's client area; its id,
    // or 0 when the point lies on no child.
    int ControlAt(POINT client) const;
    // Shows a help id through the manager's help object.
    void ShowHelp(DWORD helpId, int type);
    void ShowInspectionMenu(POINT screen);
    void ShowInformation(int controlId);

    std::unique_ptr<std::multimap<int, IComCtrl*>> controls_;
    CUIProcMgr* manager_;
    int initializing_ = 0;
    HMENU popup_ = nullptr;
    WORD templateId_;
    const ControlTableEntry* table_ = nullptr;
};

class CPsDlgObj : public CControlMgr {
public:
    // A page: its applied flag starts at 1, it has no snapshot.
    CPsDlgObj(CUIProcMgr* manager, PFNCOMPROPSHEET callback, HANDLE comPropSheet, WORD templateId);
    // A modal dialog; snapshot slot -1 for none.
    CPsDlgObj(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot);
    ~CPsDlgObj() override;

    // Tooltips attached, InitDialog, then the controls' Initialize.
    int OnInitDialog() override;                   // 1
    // The controls' Terminate, OnDestroyDialog, tooltips detached.
    int OnDestroy() override;                      // 15
    int OnSetActive() override;                    // 6
    int OnApply() override;                        // 7
    int OnSheetHelp() override;                    // 8
    int OnQueryCancel() override;                  // 9
    int OnKillActive() override;                   // 10
    int OnNotify(NMHDR* header) override;          // 12
    CControlMgr* GetControlManager() override;     // 18
    virtual int InitDialog();                      // 19
    virtual int OnDestroyDialog();                 // 20

    // Hands the page to the sheet: the host's callback with
    // CPSFUNC_ADD_PROPSHEETPAGEW, else the page-creation seam.  Null
    // without a manager or template.
    HPROPSHEETPAGE CreatePage();
    // Takes the snapshot (slot 0 or more), then runs the dialog modally: the
    // dialog's result, or 0 when there is no manager, no UI core for the
    // snapshot or no template.  A snapshot the dialog's end left in place is
    // restored unless the result is IDOK, then dropped.
    INT_PTR DoModal(HWND parent);
    // One control per create-flagged entry of the control table, in table
    // order, from the control factory.  0 without a table, or when the
    // factory throws (then no control is kept).
    int CreateControls();
    IComCtrl* FindControl(DWORD controlId) const;
    IComCtrl* FindControlByFunctionID(DWORD functionId) const;
    int RefreshControl(DWORD controlId, int flag);
    int RefreshAll(int flag, const std::set<DWORD>* skip = nullptr);
    int RestoreDefaults();
    // The registered dialog object whose window is this modal dialog's
    // parent (or that parent's first child); null for a page.
    CPsDlgObj* FindParentDlg() const;

    int Applied() const { return applied_; }
    LONG SnapshotSlot() const { return snapshotSlot_; }
    HPROPSHEETPAGE PageHandle() const { return pageHandle_; }

private:
    void Construct();

    PFNCOMPROPSHEET callback_ = nullptr;
    HANDLE comPropSheet_ = nullptr;
    HPROPSHEETPAGE pageHandle_ = nullptr;
    int applied_ = 0;
    LONG snapshotSlot_ = -1;
    std::unique_ptr<CToolTip> tooltip_;  // made for the manager
};

// Binds a window to its object and passes the message on (see the design
// notes of the framework); page is 1 for a property page.
LRESULT DispatchDlgMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int page);
// The dialog procedures of modal dialogs and of pages.
INT_PTR ModalDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR PageDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The object a dialog procedure's LPARAM (WM_INITDIALOG, lParam of the
// page) carries.
inline LPARAM DialogParam(CPsDlgObj* dialog) {
    return reinterpret_cast<LPARAM>(static_cast<CWndBase*>(dialog));
}

// The functions of a dialog: for each create-flagged entry of the table, in
// order, the pair (function id, control id) of its first control; function
// 0, functions whose element has bit 0x2 in "bg", and pairs the filter
// refuses are left out.
using FunctionFilter = std::function<bool(DWORD functionId, DWORD controlId)>;
int GatherDialogFunctions(CUIProcMgr* manager, const ControlTableEntry* table, CUIPageData* pageData,
                          std::vector<std::pair<DWORD, DWORD>>* out, const FunctionFilter& filter = nullptr);

}  // namespace UIProc
