/*
 * Holds the state that several controls of the form dialogs share: lists of forms read from a
 * folder or from the printer, the page viewers and the preview drawing, along with small text
 * helpers for other code. A list is read on first need and kept until it is dropped, so code that
 * changes the folder or the source has to drop it before asking again. In the selection dialog
 * currentList is the list in use and may be the same block as folderList, and for a printer source
 * printerList runs parallel to it. The lists are GlobalAlloc blocks owned by their dialog and
 * freed with it. RegisterFormDialogClasses connects the dialog classes to their template numbers.
 */
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/weblogin.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/base/dialog_results.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/gdi/gdi.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/ddi/dllmodule.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"
#include "ui/forms/portclass.h"
#include "ui/forms/portnames.h"
#include "ui/forms/printerforms.h"
#include "ui/forms/residentlist.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/printer/waitdialog.h"

namespace UIProc {

// Copies from the very start of the entry, so the form name has to stay the first field of
// FormFileEntry. The last of the 26 units is overwritten with zero, which ends a name that fills
// its field and limits the result to 25 characters.
std::u16string EntryName(const Forms::FormFileEntry& e) {
    WCHAR copy[26];
    std::memcpy(copy, &e, sizeof copy);
    copy[25] = 0;
    return copy;
}
// Takes the text by its offset, since the packed record gives no alignment for a WCHAR pointer. An
// entry made by PrinterFormEntries has a zeroed file name and yields an empty string here.
std::u16string EntryFileName(const Forms::FormFileEntry& e) {
    WCHAR copy[260];
    std::memcpy(copy, reinterpret_cast<const char*>(&e) + offsetof(Forms::FormFileEntry, fileName), sizeof copy);
    copy[259] = 0;
    return copy;
}

namespace {

constexpr int kQkapiFileKind = 109;
constexpr size_t kPreviewPathUnits = 520;

// Takes the pointer by reference and clears it, so a second call on the same member does nothing.
void FreeBlock(FormEntries& block) {
    if (block) GlobalFree(block);
    block = nullptr;
}


// A folder text into a 260-unit buffer (cut to fit).
void FolderBuffer(const std::u16string& folder, WCHAR* buffer) {
    // One unit is kept back for the terminator, so the buffer must have kMaxPath units even for a
    // short folder.
    const size_t n = std::min<size_t>(folder.size(), Forms::kMaxPath - 1);
    std::memcpy(buffer, folder.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
}

// The converted array is owned only until its text is copied into the string; a failed conversion
// gives an empty string, which callers can't tell from empty input.
std::string Ansi(const std::u16string& text) {
    std::unique_ptr<char[]> a(Forms::WideToAnsiAlloc(text.c_str()));
    return a ? std::string(a.get()) : std::string();
}

// The text "y" of the function's current item (empty when it has none);
// false when the function has no current item.
bool CurrentText(UICore::IUICore* core, DWORD fid, std::u16string* out) {
    // The return value separates a function without a current item from one whose item has an
    // empty text; out is empty in both cases.
    DWORD current = 0;
    out->clear();
    if (!core || !core->GetCurrentItemId(fid, &current)) return false;
    if (!core->GetCurrentItemYString(fid, out, 0)) out->clear();
    return true;
}

// Declared ahead because InitFormFolderItems, outside this unnamed namespace, calls it before its
// definition.
void DefaultFormFolders(CPsDlgObj* dialog);

// Masks the capability word down to the colour bit, so the printer query sees no other capability
// of the model.
BYTE ModelFlags(CUIProcMgr* manager) {
    return (manager->LogPrinter().wCapabilities2 & Forms::kModelColourFlag) ? Forms::kModelColourFlag : 0;
}

}  // namespace

UICore::IUICore* DialogCore(CPsDlgObj* dialog) {
    return dialog && dialog->Manager() ? dialog->Manager()->Core() : nullptr;
}

std::u16string FunctionTextOf(UICore::IUICore* core, DWORD fid) {
    std::u16string text;
    CurrentText(core, fid, &text);
    return text;
}

std::string AnsiText(const std::u16string& text) { return Ansi(text); }

std::u16string WideText(const char* text) {
    std::unique_ptr<WCHAR[]> w(Forms::AnsiToWideAlloc(text ? text : ""));
    return w ? std::u16string(w.get()) : std::u16string();
}

// A function that can't be read counts as the folder source, so callers fall back to the folder in
// 622. An item of 5 gives true, an item of 1 gives false.
bool IsPrinterFormSource(UICore::IUICore* core) {
    DWORD v = 0;
    return core && core->GetCurrentItemId(242, &v) && v != 1;
}

std::u16string FormLibraryPath(CUIProcMgr* manager) {
    std::u16string path;
    if (!manager || !manager->BidiLibrary() || !ModulePathFromIni(manager->FilePaths(), kQkapiFileKind, path))
        return u"";
    return path;
}

std::u16string JoinPreviewPath(const WCHAR* folder, const WCHAR* file) {
    std::u16string path = folder ? folder : u"";
    // The cut is made before the backslash is added and again after the file name, so the result
    // never exceeds 519 units. An empty folder gets no backslash: "C:\Forms" and "a.frm" give
    // "C:\Forms\a.frm", while "" and "a.frm" give "a.frm".
    if (path.size() > kPreviewPathUnits - 1) path.resize(kPreviewPathUnits - 1);
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    if (file) path += file;
    if (path.size() > kPreviewPathUnits - 1) path.resize(kPreviewPathUnits - 1);
    return path;
}

void InitFormFolderItems(CPsDlgObj* dialog) {
    // Memory that runs out leaves the defaults as far as they came.
    try {
        DefaultFormFolders(dialog);
    } catch (const std::bad_alloc&) {
    }
}

namespace {

// Does nothing unless both functions have a current item, even if only one of them needs a
// default.
void DefaultFormFolders(CPsDlgObj* dialog) {
    UICore::IUICore* core = dialog && dialog->Manager() ? dialog->Manager()->Core() : nullptr;
    if (!core) return;
    std::u16string first, second;
    if (!CurrentText(core, 622, &first) || !CurrentText(core, 628, &second)) return;
    // Stores the text in the current item and then selects that same item again, so the choice
    // itself doesn't change.
    auto set = [core](DWORD fid, const std::u16string& text) {
        DWORD current = 0;
        core->SetCurrentItemText(fid, text.c_str());
        if (core->GetCurrentItemId(fid, &current)) core->SelectItemById(fid, current, 1, 0, 1);
    };
    // An empty 622 resets both folders, even when 628 already holds a text. With 622 set to "D:\A"
    // and 628 empty, only 628 changes and becomes "D:\A"; with both set nothing happens.
    if (first.empty()) {
        WCHAR folder[Forms::kMaxPath] = {};
        Forms::GetFormDataFolder(folder);
        set(622, folder);
        set(628, folder);
    } else if (second.empty()) {
        set(628, first);
    }
}

}  // namespace

// The base runs first and its result is ignored; only the creation of the controls decides the
// answer.
int CFormDlgBase::InitDialog() {
    CPsDlgObj::InitDialog();
    return CreateControls() ? 1 : 0;
}

UICore::IUICore* CFormDlgBase::Core() const { return Manager() ? Manager()->Core() : nullptr; }

std::u16string CFormDlgBase::FunctionText(DWORD fid) const {
    std::u16string text;
    CurrentText(Core(), fid, &text);
    return text;
}

CFormSelectDlg::CFormSelectDlg(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot)
    : CFormDlgBase(manager, templateId, snapshotSlot) {
    // The viewers are made before the checks below, because those return early and the preview
    // code and the destructor use both viewers in any case.
    frontViewer = CreateFormViewer();
    backViewer = CreateFormViewer();
    if (!manager || !manager->PrinterInfo()) return;
    const std::u16string library = FormLibraryPath(manager);
    if (library.empty()) return;
    const std::string printer = Ansi(manager->PrinterName());
    if (printer.empty()) return;
    // A printer on a network port gets item 1 of function 585 selected; for other ports, or when
    // the library or printer name is missing, 585 keeps its item.
    if (Forms::ClassifyPrinterPort(printer.c_str(), library.c_str(), nullptr, 0, Forms::GetPlatformKind()) ==
            Forms::kPortNetwork &&
        Core())
        Core()->SelectItemById(585, 1, 0, 0, 0);
}

CFormSelectDlg::~CFormSelectDlg() {
    DropCurrentList(true);
    DestroyFormViewer(frontViewer);
    DestroyFormViewer(backViewer);
}

// currentList may point to the same block as folderList, so it is freed here only when it is a
// block of its own; otherwise the folder list would be freed twice or left dangling. Without
// dropFolder the folder list survives as a cache for the next LoadFormList.
void CFormSelectDlg::DropCurrentList(bool dropFolder) {
    if (currentList != folderList) FreeBlock(currentList);
    currentList = nullptr;
    currentCount = 0;
    if (dropFolder) {
        FreeBlock(folderList);
        folderCount = 0;
    }
}

// Answers 1 when a list is in place and 0 when it could not be made. A list that is already
// current is kept whatever its source, so a change of source needs DropCurrentList first. A source
// other than the two known ones answers 1 and loads nothing.
int CFormSelectDlg::LoadFormList(const WCHAR* folder, int source) {
    UICore::IUICore* core = Core();
    if (source == kFormSourceFolder) {
        // The folder argument counts only while there is no folder list. A different folder takes
        // effect after DropCurrentList(true), not by passing its path here.
        if (!folderList) {
            WCHAR buffer[Forms::kMaxPath] = {};
            FolderBuffer(folder ? folder : u"", buffer);
            if (!Forms::BuildResidentFormList(buffer, &folderList, &folderCount, core, 0, false)) return 0;
        }
        if (currentList) return 1;
        currentList = folderList;
        currentCount = folderCount;
        return 1;
    }
    if (source != kFormSourcePrinter) return 1;
    if (currentList) return 1;
    CUIProcMgr* manager = Manager();
    if (!manager || !manager->PrinterInfo()) return 0;
    const std::u16string library = FormLibraryPath(manager);
    if (library.empty()) return 0;
    const std::string printer = Ansi(manager->PrinterName());
    HWND wait = DDI::ShowWaitWindow(manager, kReadingFormsMessage);
    std::vector<Forms::FormListEntry> entries;
    const int read = Forms::GetFilteredPrinterForms(printer.c_str(), library.c_str(), entries, core,
                                                    ModelFlags(manager), false);
    // The wait window goes before the result is looked at, so it is closed on failure too and
    // doesn't stand beside the message box.
    if (wait) DestroyWindow(wait);
    if (!read) {
        MessageBoxByID(GetHwnd(), manager, kFormsUnreadableMessage, kFormsUnreadableCaption, MB_OK);
        return 0;
    }
    // The count is taken now because the entries are moved out below.
    const DWORD n = DWORD(entries.size());
    FormEntries block = PrinterFormEntries(entries);
    if (!block) {
        currentCount = 0;
        return 0;
    }
    // printerList and currentList are set together from the same entries in the same order, so
    // index i means the same form in both; FindPrinterFormData depends on this. The block was
    // allocated beforehand, so running out of memory leaves printerList untouched.
    printerList = std::move(entries);
    currentList = block;
    currentCount = n;
    return 1;
}

FormEntries PrinterFormEntries(const std::vector<Forms::FormListEntry>& printer) {
    const size_t n = printer.size();
    // At least one entry is allocated, so an empty printer list still gives a block and null means
    // only that memory ran out. GPTR zeroes the block, which leaves the fields not written below
    // at zero.
    auto* block = static_cast<FormEntries>(GlobalAlloc(GPTR, std::max<SIZE_T>(n, 1) * sizeof(Forms::FormFileEntry)));
    if (!block) return nullptr;
    for (size_t j = 0; j < n; ++j) {
        char name[26] = {};
        std::memcpy(name, printer[j].name, sizeof printer[j].name);
        std::unique_ptr<WCHAR[]> wide(Forms::AnsiToWideAlloc(name));
        WCHAR cut[26] = {};
        // Copies at most 25 units so that the last one stays zero; a failed conversion leaves the
        // name empty but keeps the entry, as the indexes have to match the printer's list.
        for (size_t i = 0; wide && i < 25 && wide[i]; ++i) cut[i] = wide[i];
        std::memcpy(reinterpret_cast<char*>(&block[j]) + offsetof(Forms::FormFileEntry, formName), cut, sizeof cut);
        // The flag is the third byte of the attribute part of the printer's record.
        reinterpret_cast<BYTE*>(&block[j])[offsetof(Forms::FormFileEntry, attributeFlag)] =
            printer[j].record[Forms::kFormInfoAttrOffset + 2];
    }
    return block;
}

// Picks the source from function 242, but only when no list is current. The printer branch passes
// an empty folder because LoadFormList doesn't use it there.
int CFormSelectDlg::EnsureFormList() {
    if (currentList) return 1;
    if (IsPrinterFormSource(Core())) return LoadFormList(u"", kFormSourcePrinter);
    std::u16string folder;
    if (!CurrentText(Core(), 622, &folder)) return 0;
    return LoadFormList(folder.c_str(), kFormSourceFolder);
}

// Side 0 takes the front form's name from 632, any other value the back form's from 633. An empty
// name leads to a blank preview through the null folder.
void CFormSelectDlg::RefreshSidePreview(const WCHAR* folder, int side) {
    const std::u16string name = FunctionText(side ? 633 : 632);
    HWND window = side ? backPreview : frontPreview;
    if (name.empty()) {
        ShowFormPreview(window, nullptr, nullptr, side);
        return;
    }
    // Without a list the name can't be resolved, so the window keeps what it shows.
    if (!currentList) return;
    if (IsPrinterFormSource(Core())) {
        // A printer form has no file: the folder is passed only because a null one would mean
        // blank, and the null file skips the check for existence.
        ShowFormPreview(window, folder, nullptr, side);
        return;
    }
    std::u16string file;
    // The loop runs to the end, so of several entries with the same name the last one supplies the
    // file. A name that isn't found leaves file empty and blanks the window.
    for (DWORD i = 0; i < currentCount; ++i)
        if (EntryName(currentList[i]) == name) file = EntryFileName(currentList[i]);
    if (file.empty())
        ShowFormPreview(window, nullptr, nullptr, side);
    else
        ShowFormPreview(window, folder, file.c_str(), side);
}

// The tests are ordered: a back side whose function 827 is at item 1 turns grey whatever form is
// named, then a missing folder or file turns white, and only then is an image drawn.
void CFormSelectDlg::ShowFormPreview(HWND window, const WCHAR* folder, const WCHAR* file, int side) {
    std::u16string path;
    if (folder && file) path = JoinPreviewPath(folder, file);
    DWORD backMode = 0;
    if (side == 1 && Core() && Core()->GetCurrentItemId(827, &backMode) && backMode == 1) {
        PaintBlank(window, LTGRAY_BRUSH);
        return;
    }
    if (!folder || (file && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)) {
        PaintBlank(window, WHITE_BRUSH);
        return;
    }
    // The blanks above are painted even while the dialog initializes, but an image is not.
    if (IsInitializing()) return;
    // The cast gives null when the control is absent or is no image holder, and that null is
    // passed on.
    const auto* holder = dynamic_cast<const IFormImageHolder*>(FindControl(side ? 19025 : 19020));
    const bool printer = IsPrinterFormSource(Core());
    ShowFormImage(side ? backViewer : frontViewer, window, holder, printer ? u"" : path.c_str(), printer);
}

// Paints directly on the window's device context, so the colour lasts only until the window is
// next repainted. The brush is a stock object and must not be deleted, while the device context
// has to be released.
void CFormSelectDlg::PaintBlank(HWND window, int stockBrush) {
    if (!window) return;
    RECT client{};
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    if (!dc) return;
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(stockBrush)));
    ReleaseDC(window, dc);
}

void CFormSelectDlg::ResetSourceInfoText() {
    UICore::IUICore* core = Core();
    LONG id = 0;
    // The attribute "aq" of the current item is the number of a string resource, whose text
    // replaces the item's own. A core implies a manager, so Manager() needs no test below.
    if (!core || !core->GetCurrentItemAttributeInt(634, u"aq", &id, 0)) return;
    std::u16string text;
    Manager()->Resources().GetString(DWORD(id), &text);
    core->SetCurrentItemText(634, text.c_str());
}

// Finds the name in currentList and uses its index in printerList. The first entry with the name
// wins, and a match without a printer record at that index answers 0. Each of the three outputs
// may be null.
int CFormSelectDlg::FindPrinterFormData(const WCHAR* name, BYTE* data, DWORD* length, char* text) {
    if (!name || !currentList) return 0;
    for (DWORD i = 0; i < currentCount; ++i) {
        if (EntryName(currentList[i]) != name) continue;
        if (i >= printerList.size()) return 0;
        const Forms::FormListEntry& e = printerList[i];
        // A record longer than its field is cut to the field.
        const DWORD recordLength = e.length;  // packed: copied, never bound
        // A stated length of 300, for instance, copies and reports 256 bytes.
        const DWORD n = std::min<DWORD>(recordLength, DWORD(Forms::kFormInfoMax));
        if (data) std::memcpy(data, e.record, n);
        if (length) *length = n;
        if (text) {
            size_t k = 0;
            // Stops at 259 bytes so that the terminator fits the caller's 260.
            for (; k < 259 && e.imageAddress[k]; ++k) text[k] = e.imageAddress[k];
            text[k] = 0;
        }
        return 1;
    }
    return 0;
}

// The block is released with GlobalFree, so whoever fills presets must allocate it with
// GlobalAlloc.
CFormPresetDlg::~CFormPresetDlg() {
    if (presets) GlobalFree(presets);
}

int CFormPresetDlg::IsPresetNameUsed(const WCHAR* name) const {
    if (!name || !presets) return 0;
    for (DWORD i = 0; i < presetCount; ++i) {
        // The buffer has one unit more than the 42 copied, so a name that fills its field is still
        // terminated. The comparison is exact, including case.
        WCHAR copy[43] = {};
        std::memcpy(copy, reinterpret_cast<const char*>(&presets[i]) + offsetof(Forms::FormPresetRecord, presetName),
                    42 * sizeof(WCHAR));
        if (std::u16string(copy) == name) return 1;
    }
    return 0;
}

CFormEditDlg::~CFormEditDlg() { FreeBlock(formList); }

// Reads the folder of 622 once and then returns the same block, which the dialog owns. After a
// failure formList is still null, so the next call tries again; to read a new folder the block has
// to be freed and the pointer cleared.
FormEntries CFormEditDlg::GetFormList() {
    if (formList) return formList;
    std::u16string folder;
    if (!CurrentText(Core(), 622, &folder)) return nullptr;
    WCHAR buffer[Forms::kMaxPath] = {};
    FolderBuffer(folder, buffer);
    if (!Forms::BuildResidentFormList(buffer, &formList, &formCount, Core(), 0, false)) return nullptr;
    return formList;
}

CEmbedFormRegDlg::~CEmbedFormRegDlg() {
    FreeBlock(formList);
    folder.clear();
}

int CEmbedFormRegDlg::EnsureFormList() {
    if (formList) return 1;
    std::u16string text;
    if (!CurrentText(Core(), 628, &text)) return 0;
    WCHAR buffer[Forms::kMaxPath] = {};
    FolderBuffer(text, buffer);
    // Every colour: the selector asks for no filter.
    if (!Forms::BuildResidentFormList(buffer, &formList, &formCount, Core(), 99, false)) return 0;
    // Remembers the folder the list was really read from, cut to the buffer. ShowFormInfo and
    // ApplyFormSettings open files through it, so a later change of 628 doesn't separate the
    // entries from their folder.
    folder = buffer;
    return 1;
}

void CEmbedFormRegDlg::ClearFormInfo() {
    for (int id : kFormInfoFields) SetDlgItemTextW(GetHwnd(), id, u"-");
}

// The index is unsigned, so a list position of -1 arrives as a huge number and is refused by the
// range test.
bool CEmbedFormRegDlg::EntryFile(DWORD index, std::u16string* file) const {
    if (!formList || index >= formCount) return false;
    *file = EntryFileName(formList[index]);
    return !file->empty();
}

int CEmbedFormRegDlg::GetString(DWORD id, std::u16string* out) {
    return Manager() ? Manager()->Resources().GetString(id, out) : 0;
}

int CEmbedFormRegDlg::GetPaperName(LONG paperId, std::u16string* out) {
    // The qualifier is needed, as the member of the same name hides the free function.
    return Manager() ? UIProc::GetPaperName(Core(), this, paperId, out) : 0;
}

void CEmbedFormRegDlg::ShowFormInfo(DWORD index) {
    std::u16string file;
    BYTE block[Forms::kAttrBytes] = {};
    // When the form can't be read the fields keep their previous texts; ClearFormInfo is the call
    // that empties them.
    if (!EntryFile(index, &file) || !Forms::ReadFormAttributeBlock(folder.c_str(), file.c_str(), block)) return;
    int year = 0, month = 0, day = 0;
    // A year of 0 tells FormInfoTexts that there is no date, so a missing date doesn't stop the
    // other fields.
    if (!Forms::GetFileDate(JoinPreviewPath(folder.c_str(), file.c_str()).c_str(), &year, &month, &day)) year = 0;
    const auto texts = FormInfoTexts(Core(), this, ReadFormSettingsBlock(block), year, month, day);
    // The texts are matched to the controls by position, so FormInfoTexts and kFormInfoFields must
    // keep the same order.
    for (size_t i = 0; i < kFormInfoFields.size(); ++i) SetDlgItemTextW(GetHwnd(), kFormInfoFields[i], texts[i].c_str());
}

// Answers 0 without touching the core when the entry or its attribute block can't be read.
int CEmbedFormRegDlg::ApplyFormSettings(DWORD index) {
    if (!Manager() || !Core()) return 0;
    std::u16string file;
    BYTE block[Forms::kAttrBytes] = {};
    if (!EntryFile(index, &file) || !Forms::ReadFormAttributeBlock(folder.c_str(), file.c_str(), block)) return 0;
    const CLogPrinter& lp = Manager()->LogPrinter();
    const ModelMargins margins = {lp.wMargin4mm[0], lp.wMargin4mm[1], lp.wMargin4mm[2], lp.wMargin4mm[3]};
    return ApplyFormSettingsToCore(Core(), ReadFormSettingsBlock(block), margins, folder.c_str(), file.c_str());
}

CFormViewDlg::CFormViewDlg(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot, int32_t param)
    : CPsDlgObj(manager, templateId, snapshotSlot), parameter(param) {
    viewer = CreateFormViewer();
}

CFormViewDlg::~CFormViewDlg() { DestroyFormViewer(viewer); }

int CFormViewDlg::InitDialog() {
    CPsDlgObj::InitDialog();
    return CreateControls();
}

CEmbedFormFldDlg::~CEmbedFormFldDlg() { DeletePictures(); }

// Each handle is cleared after its deletion, so the calls from the buttons and the one from the
// destructor can follow each other.
void CEmbedFormFldDlg::DeletePictures() {
    for (HBITMAP& b : drivePictures) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
    for (HBITMAP& b : folderPictures) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
}

int CEmbedFormFldDlg::OnCommand(WPARAM wParam) {
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    // Codes 1 and 2 are LBN_SELCHANGE and LBN_DBLCLK. They go to the list's handler alone and
    // don't reach the base class; without a handler the answer is 0.
    if (id == kFolderListBox && (code == 1 || code == 2)) {
        auto* handler = dynamic_cast<IFolderListHandler*>(FindControl(kFolderListBox));
        return handler ? handler->OnFolderListNotify(code) : 0;
    }
    return CPsDlgObj::OnCommand(wParam);
}

void RegisterFormDialogClasses(bool on) {
    // Switching off registers a null maker under the same number, which is why one list of calls
    // serves both directions.
    auto reg = [on](WORD id, ModalDialogMaker maker) { RegisterModalDialogClass(id, on ? std::move(maker) : nullptr); };
    reg(kFormSelectDialog, [](CUIProcMgr* m, WORD t, LONG s, LPARAM) -> CPsDlgObj* { return new CFormSelectDlg(m, t, s); });
    reg(kFormPresetDialog, [](CUIProcMgr* m, WORD t, LONG s, LPARAM) -> CPsDlgObj* { return new CFormPresetDlg(m, t, s); });
    reg(kFormEditDialog, [](CUIProcMgr* m, WORD t, LONG s, LPARAM) -> CPsDlgObj* { return new CFormEditDlg(m, t, s); });
    reg(kFormRegisterDialog,
        [](CUIProcMgr* m, WORD t, LONG s, LPARAM) -> CPsDlgObj* { return new CEmbedFormRegDlg(m, t, s); });
    // Of these dialogs only this one uses the creation parameter, cut to its low 32 bits and read
    // as signed: 0xFFFFFFFF becomes -1.
    reg(kFormViewDialog, [](CUIProcMgr* m, WORD t, LONG s, LPARAM p) -> CPsDlgObj* {
        return new CFormViewDlg(m, t, s, int32_t(static_cast<uint64_t>(p) & 0xFFFFFFFFu));
    });
    reg(kFormFolderDialog,
        [](CUIProcMgr* m, WORD t, LONG s, LPARAM) -> CPsDlgObj* { return new CEmbedFormFldDlg(m, t, s); });
    RegisterLoginDialog(on);
}

}  // namespace UIProc
