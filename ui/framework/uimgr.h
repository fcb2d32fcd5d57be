// UIProc::CUIMgr: the first layer of the UI process manager.  Over the data
// manager it holds what the pages and dialogs of one property sheet or
// dialog read: the UI core with its resources, the page data, the dependency
// data, the dialog templates, the dialog-table cache and the help file.  The
// second layer (UIProc::CUIProcMgr) adds the printer-side services.  No
// window is opened here.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"
#include "ui/datamgr/datamgr.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/dependdata.h"
#include "ui/ddi/pagedata.h"
#include "ui/framework/help.h"

namespace UIProc {

class IHookMgr {
public:
    virtual ~IHookMgr() = default;     // 0
    virtual int AddHookRef() = 0;      // 1: the new count
    virtual int ReleaseHookRef() = 0;  // 2: the new count
};

class IContextMenuStringID {
public:
    virtual ~IContextMenuStringID() = default;     // 0
    virtual DWORD GetContextMenuStringID() = 0;  // 1
};

class CUIMgr;

// The dialog-table cache: the control table of a dialog template, built from
// the templates on the first request and kept by the UI resources.
class CIDData {
public:
    explicit CIDData(CUIMgr* owner) : owner_(owner) {}
    // The table (ended by a zero control id), or null for a template that
    // does not exist.
    const ControlTableEntry* Find(DWORD dialogId);

private:
    CUIMgr* owner_;
};

// The control table of a dialog template of the manager, or null.
const ControlTableEntry* FindDialogResource(DWORD dialogId, CUIMgr* manager);

class CUIMgr : public IHookMgr, public IContextMenuStringID, public CDataMgr {
public:
    static constexpr DWORD kContextMenuString = 50590;

    explicit CUIMgr(HANDLE printer) : printer_(printer) {}
    ~CUIMgr() override;
    CUIMgr(const CUIMgr&) = delete;
    CUIMgr& operator=(const CUIMgr&) = delete;

    int AddHookRef() override { return ++hookRefs_; }
    int ReleaseHookRef() override { return --hookRefs_; }
    DWORD GetContextMenuStringID() override { return kContextMenuString; }

    // Opens the data manager for call type 0 (the device-sheet flag keeps the
    // device properties), then the string data, the dialog templates, the
    // page data, the dependency data, the help file and the dialog-table
    // cache.  1, or 0 when any of these (but the help file) is missing.
    int Initialize(const DEVMODEW* devmode, int deviceSheet, const WCHAR* dataFile = nullptr,
                   const WCHAR* templateFile = nullptr, DWORD selector = 0, LANGID language = 0);

    // The function's caption (its string id from the UI core, the text from
    // the UI resources) without mnemonics.  0 only without a UI core; a
    // missing string leaves the text as it was.
    int GetFunctionName(DWORD functionId, std::u16string& text);
    // The display text of an item: for a plain selection (kind 0) its string
    // ("j", else its own text), for other kinds its number ("x", see
    // FormatFunctionValue); without mnemonics.  0 only without a UI core.
    int GetFunctionValueText(DWORD functionId, DWORD itemId, std::u16string& text);
    // "%.1f" of value / 10 for the functions 415 to 418, "%d" for the others.
    static std::u16string FormatFunctionValue(DWORD functionId, LONG value);
    // Cuts from "(&" to the end, removes single "&" and turns "&&" into "&",
    // then removes one trailing ":".
    static void RemoveMnemonic(std::u16string& text);
    // Whether the current item of 594 is 1 (0 without a UI core).
    int HasAdminRights();

    HANDLE Printer() const { return printer_; }
    const PRINTER_INFO_2W* PrinterInfo() { return Manager().Creator().PrinterInfo(); }
    const DRIVER_INFO_2W* DriverInfo() { return Manager().Creator().DriverInfo(); }
    CFilePagePath& FilePaths() { return Manager().Creator().FilePaths(); }
    CUIPageResource& Resources() { return Manager().Resources().resource; }
    CLogPrinter& LogPrinter() { return Manager().Resources().logPrinter; }
    CUIPageData& PageData() { return pageData_; }
    CUIDependData& DependData() { return depend_; }
    CConvDlgTmpl& Templates() { return templates_; }
    CIDData* IDData() { return idData_.get(); }
    CHelp& Help() { return help_; }
    DWORD UIMode() const { return uiMode_; }
    void SetUIMode(DWORD mode) { uiMode_ = mode; }
    int HookRefs() const { return hookRefs_; }

private:
    std::u16string HelpPath(const std::u16string& driverName, bool withDriver, LANGID language);

    HANDLE printer_;
    // Destroyed in reverse order: the cache, the help, the templates, the
    // dependency data, the page data (then the data manager).
    CUIPageData pageData_;
    CUIDependData depend_;
    CConvDlgTmpl templates_;
    CHelp help_;
    std::unique_ptr<CIDData> idData_;
    DWORD uiMode_ = 0;
    DWORD unused_ = 0;
    int hookRefs_ = 0;
};

}  // namespace UIProc
