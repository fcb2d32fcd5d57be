/*
 * Builds the printer command text for form sample pages and for the overlay list, and sends it
 * through the spooler. PrintFormSamplePages has BuildFormSampleJob assemble the whole job in
 * memory, one AppendPage per pass and usable resolution, before PrintRawData opens the printer, so
 * a failure while building sends nothing. PrintFormOverlayList sends a fixed command after a
 * question. Both take the printer name, and the document name from the resources, from the
 * dialog's manager.
 */
#include "ui/formdlg/formjobs.h"

#include <cstdio>
#include <vector>

#include "platform/spool/spool.h"
#include "platform/window/menu.h"
#include "platform/base/dialog_results.h"
#include "ui/core/corequestions.h"
#include "ui/forms/formnames.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr char kEsc = 0x1B, kGs = 0x1D;

// Patterns may use fewer than three numbers, as surplus arguments are ignored. Text beyond 159
// characters would be cut, so the form name is appended outside it.
std::string Format(const char* pattern, long a, long b = 0, long c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// Adds one page, from its settings line to the closing form feed. The resolution must be at least
// 300: below that q is 0 and 24 / q divides by zero.
void AppendPage(std::string& job, long resolution, bool colour, const std::string& name) {
    const long q = resolution / 300;
    job += kEsc;
    job += '\x01';
    job += Format("@RKP SET RS=%ld PU=AU MF=OFF DX=OFF ZO=OFF SZ=OFF RI=ON SN=OFF GAMMAMODE=NORMAL SL=YES CO=1 "
                  "QT=1 PK=NM\n",
                  resolution);
    job += colour ? "@RKP EN LA=VKX/PAGE-COLOR\n" : "@RKP EN LA=VKX/PAGE\n";
    // The name's length goes ahead of it, so the count and the appended bytes must come from the
    // same string.
    job += kGs + Format("%ld;%ld;%ldafo{M", long(name.size()), 0, 1) + name;
    // This value shrinks as q grows while the positions below grow with it: 600 gives q 2, hence
    // 0.12 here, 120;120 next and 90 for the last position; 1200 gives 0.06.
    job += kGs + Format("%ld;%ld.%02ldmuE", 0, 0, 24 / q);
    job += kGs + Format("%ld;%ldloE", 60 * q, 60 * q);
    job += kGs + Format("%ldsfo{M", 0);
    for (const char* f : {"16;0ssF", "0spF", "0tfF", "0stF", "0weF", "10wcF", "10hpF"}) {
        job += kGs;
        job += f;
    }
    job += kGs + Format("%ldX", 0);
    job += kGs + Format("%ldY", 45 * q);
    job += kGs + Format("%ldpfo{M", 0);
    job += '\x0C';
}

CUIProcMgr* ManagerOf(CPsDlgObj* dialog) { return dialog ? dialog->Manager() : nullptr; }

// An empty string counts as a failure, so no job goes out without a document name.
bool DocumentName(CUIProcMgr* manager, std::u16string* name) {
    return manager && manager->Resources().GetString(kFormJobDocumentString, name) && !name->empty();
}

}  // namespace

bool BuildFormSampleJob(UICore::IUICore* core, const WCHAR* formName, int mode, std::string* job) {
    if (!core || !job || !formName || !Forms::IsValidFormNameW(formName)) return false;
    std::vector<bool> passes;
    switch (mode) {
    // False is the monochrome pass and true the colour one. The passes form the outer loop below,
    // so all monochrome pages come before the first colour page.
    case 0: passes = {false, true}; break;
    case 1: passes = {true}; break;
    case 2: passes = {false}; break;
    default: return false;
    }
    std::vector<DWORD> items;
    if (!core->GetItemIds(400, items) || items.empty()) return false;
    LONG largest = 0;
    for (DWORD id : items) {
        LONG h = 0;
        // An item whose H cannot be read is left out of the maximum but can still get a page,
        // since its resolution comes from its id.
        if (core->GetItemAttributeInt(400, id, u"H", &h) && h > largest) largest = h;
    }
    // The name follows the form-name rule: plain ASCII.
    std::string name;
    for (const WCHAR* p = formName; *p; ++p) name += char(*p);
    std::string text;
    for (bool colour : passes)
        for (DWORD id : items) {
            // Items under 300 dots per inch have no page (their q is 0).
            const long resolution = id < 31 ? long(largest >> id) : 0;
            // With a largest H of 1200, ids 0, 1 and 2 give 1200, 600 and 300, while id 3 gives
            // 150 and is skipped; mode 0 then makes six pages. The id limit keeps the shift within
            // the width of a LONG.
            if (resolution < 300) continue;
            AppendPage(text, resolution, colour, name);
        }
    text += kEsc;
    text += '\x01';
    *job = std::move(text);
    // The caller's string is assigned only at this point, so a false return leaves it as it was.
    return true;
}

std::string FormOverlayListJob() { return std::string("\x1b\x01@RKP PRINT FORMOVERLAYLIST\n"); }

int PrintRawData(const WCHAR* printer, const WCHAR* document, const BYTE* bytes, DWORD length) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<WCHAR*>(printer), &h, nullptr) || !h) return 0;
    DOC_INFO_1W info{};
    info.pDocName = const_cast<WCHAR*>(document);
    info.pOutputFile = nullptr;
    info.pDatatype = nullptr;
    // Zero means no document was started, so only the printer handle needs closing.
    if (StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info)) == 0) {
        ClosePrinter(h);
        return 0;
    }
    // A short write or a port that refuses the job is no success.
    DWORD written = 0;
    const bool wrote = WritePrinter(h, const_cast<BYTE*>(bytes), length, &written) && written == length;
    // Called even after a failed write, since the started document must be ended before the handle
    // is closed.
    const bool ended = EndDocPrinter(h) != 0;
    ClosePrinter(h);
    return wrote && ended ? 1 : 0;
}

int PrintFormSamplePages(CPsDlgObj* dialog, const WCHAR* formName, int mode) {
    CUIProcMgr* manager = ManagerOf(dialog);
    if (!manager || manager->PrinterName().empty()) return 0;
    std::string job;
    if (!BuildFormSampleJob(manager->Core(), formName, mode, &job)) return 0;
    std::u16string document;
    if (!DocumentName(manager, &document)) return 0;
    return PrintRawData(manager->PrinterName().c_str(), document.c_str(), reinterpret_cast<const BYTE*>(job.data()),
                        DWORD(job.size())) == 1
               ? 1
               : 0;
}

int PrintFormOverlayList(CPsDlgObj* dialog) {
    CUIProcMgr* manager = ManagerOf(dialog);
    if (!manager || manager->PrinterName().empty()) return 0;
    // Any answer but Yes returns 1, so a caller cannot tell a refusal from a sent job. The
    // document name is looked up only after Yes.
    if (MessageBoxByID(dialog->GetHwnd(), manager, kOverlayListQuestion, kOverlayListCaption,
                       MB_ICONWARNING | MB_YESNO) != IDYES)
        return 1;
    std::u16string document;
    if (!DocumentName(manager, &document)) return 0;
    const std::string job = FormOverlayListJob();
    PrintRawData(manager->PrinterName().c_str(), document.c_str(), reinterpret_cast<const BYTE*>(job.data()),
                 DWORD(job.size()));
    return 1;
}

}  // namespace UIProc
