/*
 * Finds dialog texts that are too wide for the space their control has, in one or all languages of
 * a UI file set. For each language the XML is converted in a mode that collects the texts by
 * dialog, and every dialog with a template is then really created, so that its own fonts and units
 * decide. A text that does not fit adds a line to the shared report holder, whose log is
 * AutoCheck.txt in the folder of the set. Previews can follow each language's check.
 */
#include "ui/module/textfitcheck.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/module/module.h"
#include "platform/window/dialog.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/uipageresource.h"
#include "ui/framework/autocheck.h"
#include "ui/module/standalonesheets.h"

namespace DDI {

namespace {

// The dialog procedure of a checked dialog: it tells that the dialog was
// made, and destroys it when asked to close.
INT_PTR CALLBACK_CheckedDialogProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // The creation parameter is the address of the caller's flag, written while the dialog is
        // still being created.
        if (lParam != 0) *reinterpret_cast<bool*>(lParam) = true;
        return TRUE;
    }
    if (msg == WM_CLOSE) {
        DestroyWindow(hwnd);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// Returns false only when the dialog could not be made. True also covers a dialog without texts or
// template, and says nothing about whether the texts fit.
bool CheckDialogTexts(UIProc::CAutoCheckString& holder, UIProc::CConvDlgTmpl& converter,
                      UIProc::CUIPageResource& resource, DWORD dialogId, LANGID language) {
    const auto& collected = converter.CollectedTexts();
    const auto found = collected.find(dialogId);
    if (found == collected.end()) return true;
    const BYTE* bytes = nullptr;
    size_t size = 0;
    if (!converter.GetDlgTemplate(&resource, dialogId, &bytes, &size) || bytes == nullptr) return true;
    bool made = false;
    zv::SetNextDialogId(dialogId);
    HWND dialog = zv::CreateDialogFromBytes(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), bytes, size,
                                            nullptr, CALLBACK_CheckedDialogProc, reinterpret_cast<LPARAM>(&made));
    if (dialog == nullptr || !made) {
        if (dialog != nullptr) DestroyWindow(dialog);
        return false;
    }
    for (const UIProc::TextCheckRecord& r : found->second) {
        HWND control = GetDlgItem(dialog, int(r.id));
        if (control == nullptr) continue;
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
        HDC dc = GetDC(control);
        if (dc == nullptr) continue;
        // A fresh device context has the default font, so the control's font must be selected
        // before measuring; a null font means the control uses the system font.
        HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
        if (!r.text.empty()) {
            RECT rect{LONG(r.x), LONG(r.y), LONG(r.x + r.cx), LONG(r.y + r.cy)};
            // The record is in dialog units and the text extent in pixels. At a base unit 6 pixels
            // wide, a width of 40 becomes 60 pixels: a text of 60 fits, one of 61 is reported.
            // Height is not checked.
            MapDialogRect(dialog, &rect);
            SIZE extent{};
            if (GetTextExtentPoint32W(dc, r.text.c_str(), int(r.text.size()), &extent) &&
                extent.cx > rect.right - rect.left)
                holder.AddLine(UIProc::CheckReportLine(language, dialogId, r.id, r.text));
        }
        if (old != nullptr) SelectObject(dc, old);
        ReleaseDC(control, dc);
    }
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    return true;
}

// Returns 0 when the path, the language list or the holder fails, otherwise 1, even if texts were
// reported.
int AutoCheckString(const char* templatePath, int showPreviews, LANGID language) {
    std::u16string folder, name;
    if (!SplitFileSet(templatePath, &folder, &name)) return 0;
    // ZVP45X4.E.CFX gives ZVP45, and with it ZVP450XS.CFX and ZVP450bc.dll.
    const std::u16string prefix = name.substr(0, 5);
    const std::u16string path = folder + u"\\" + name;
    const std::u16string stringData = folder + u"\\" + prefix + u"0XS.CFX";
    std::vector<DWORD> languages;
    {
        UIProc::CUIPageResource strings;
        if (!strings.GetLanguages(stringData.c_str(), languages, 1)) return 0;
    }
    UIProc::CAutoCheckString holder;
    if (!holder.Create(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)))) return 0;
    if (language != 0) {
        const bool known = std::find(languages.begin(), languages.end(), DWORD(language)) != languages.end();
        // A language the set lacks empties the list, so nothing is checked and the result is still
        // 1.
        languages.assign(known ? 1 : 0, language);
    }
    const std::string ansiPath = zv::U16ToMb(path);
    for (DWORD lang : languages) {
        UIProc::CUIPageResource resource;
        resource.Load((folder + u"\\" + prefix + u"0bc.dll").c_str(), 1);  // data only
        resource.SetStringData(stringData, LANGID(lang));
        UIProc::CConvDlgTmpl converter;
        converter.SetSource(nullptr, nullptr, nullptr, LANGID(lang));
        if (converter.BuildFromXML(&resource, 0, UIProc::CConvDlgTmpl::kModeTexts, path.c_str())) {
            for (const auto& [dialogId, records] : converter.CollectedTexts()) {
                (void)records;
                const BYTE* bytes = nullptr;
                if (!converter.GetDlgTemplate(&resource, dialogId, &bytes) || bytes == nullptr) continue;
                holder.SetLogPath(folder + u"\\AutoCheck.txt");
                CheckDialogTexts(holder, converter, resource, dialogId, LANGID(lang));
            }
        }
        if (showPreviews) PreviewUI(ansiPath.c_str(), LANGID(lang));
    }
    return 1;
}

}  // namespace DDI
