// The job arranger's entry points into zvui.  The arranger has no texts,
// dialog templates, help or model knowledge of its own: it opens a resource
// handle for its texts, templates, run-time lists and help path, a dialog
// handle to edit a DEVMODE in the driver's own dialogs, and validates any
// DEVMODE into a complete one for the printer.
//
// Both kinds of handle are opaque to the arranger and closed by one function
// (exported twice, as ZVMIResourceExit and ExternalDlgExit).  This module
// keeps a table of the live handles of both kinds: a pointer it did not hand
// out, or has already destroyed, does nothing, and every call checks that
// its handle is of its own kind.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/uipageresource.h"

namespace UIProc {

// The file kinds of the arranger's files in the driver INI.
inline constexpr int kFileKindStringDataZVMI = 11;
inline constexpr int kFileKindDlgTmplZVMI = 10;
inline constexpr int kFileKindHelpCabZVMI = 12;
inline constexpr int kFileKindPreviewJobEditHelp = 13;

// The arranger's dialog templates: its own template XML, where a text "##n"
// is string n of the arranger's string data and "#n" one of the driver's.
class COrleskDlgTmpl : public CConvDlgTmpl {
public:
    void SetArrangerStrings(CUIPageResource* strings) { arranger_ = strings; }
    int GetFileKind() const override { return kFileKindDlgTmplZVMI; }
    int ReadAttrText(const WCHAR* name, CUIPageResource* resource, std::u16string* out, LANGID language) override;

private:
    CUIPageResource* arranger_ = nullptr;  // not owned
};

// The resource handle of ZVMIResourceInit.
class COrleskResMgr {
public:
    COrleskResMgr() = default;
    virtual ~COrleskResMgr();
    COrleskResMgr(const COrleskResMgr&) = delete;
    COrleskResMgr& operator=(const COrleskResMgr&) = delete;

    // 1 when the strings, the templates and the help path are set up.
    int Initialize(const WCHAR* printerName, const WCHAR* driverName, const WCHAR* dataFile);
    const WCHAR* GetString(UINT id);
    const WCHAR* GetDynamicData(UINT id);
    const void* GetDlgTemplate(UINT id);
    const WCHAR* HelpPath() const { return help_.c_str(); }

private:
    std::unique_ptr<CUIPageResource> driver_;
    std::unique_ptr<CUIPageResource> arranger_;
    std::unique_ptr<COrleskDlgTmpl> templates_;
    std::u16string result_;
    std::u16string help_;
    bool com_ = false;
};

}  // namespace UIProc

namespace DDI {

// The exports' work; each lets no exception out.
void* ZVMIResourceInit(const WCHAR* printerName, const WCHAR* driverName, const WCHAR* dataFile);
const void* ZVMIGetDlgTemplate(void* handle, UINT id);
const WCHAR* ZVMIGetString(void* handle, UINT id);
const WCHAR* ZVMIGetDynamicData(void* handle, UINT id);
const WCHAR* ZVMIGetHelpPath(void* handle);
// Either kind of handle; null and unknown pointers do nothing.
void ZVMIResourceExit(void* handle);
void* ExternalDlgInit(const WCHAR* printerName, HANDLE printer, const DEVMODEW* devmode, BOOL inspection);
int ExternalDlgShow(void* handle, HWND parent, int templateId);
// 1 when the 7,000-byte buffer holds the dialog's DEVMODE, else 0.
int ExternalDlgGetDevmode(void* handle, void* devmode);
// 1 when out (7,000 bytes) holds the printer's validated DEVMODE, else 0.
BOOL ValidateZVMIPrint(HANDLE printer, const DEVMODEW* devmodeIn, void* devmodeOut, int callType);

}  // namespace DDI
