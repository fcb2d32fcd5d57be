// The first layer of the UI process manager.
#include "ui/framework/uimgr.h"

#include <cstdio>

#include "platform/base/strings.h"
#include "ui/framework/helpfiles.h"

namespace UIProc {

// Prepares the data one property sheet's pages read, and turns ids of the UI core into display
// text. Initialize has to succeed before the rest is useful: it opens the data manager, checks the
// string data, sets up templates, page data and dependency data, finds the help file and makes the
// dialog-table cache last. FindDialogResource goes through that cache, which asks the resources
// first and the templates only on a miss. The text functions take a string id or number from the
// core, look strings up in the resources, and finish with RemoveMnemonic.
const ControlTableEntry* CIDData::Find(DWORD dialogId) {
    if (owner_ == nullptr) return nullptr;
    CUIPageResource& resources = owner_->Resources();
    if (const ControlTableEntry* table = resources.FindControlTable(dialogId)) return table;
    const BYTE* block = nullptr;
    // The returned block is not used. The call is made for the control table it leaves in the
    // resources, which the second lookup then finds.
    if (!owner_->Templates().GetDlgTemplate(&resources, dialogId, &block)) return nullptr;
    return resources.FindControlTable(dialogId);
}

const ControlTableEntry* FindDialogResource(DWORD dialogId, CUIMgr* manager) {
    // IDData() stays null until Initialize reaches its last step, so an early request gets null
    // instead of a half-prepared table.
    if (manager == nullptr || manager->IDData() == nullptr) return nullptr;
    return manager->IDData()->Find(dialogId);
}

CUIMgr::~CUIMgr() = default;

// Prefers the help cabinet, which needs both its own path and a folder to extract into. Otherwise
// a plain help file is looked up, and an empty path is returned when there is none; Initialize
// accepts that.
std::u16string CUIMgr::HelpPath(const std::u16string& driverName, bool withDriver, LANGID language) {
    CFilePagePath& paths = FilePaths();
    WCHAR cabinet[MAX_PATH] = {};
    WCHAR folder[MAX_PATH] = {};
    if (paths.GetFilePath(kFileKindHelpCab, cabinet, MAX_PATH, 0, 0) && cabinet[0] != 0 &&
        paths.GetFolder(kFileKindHelpCab, folder, MAX_PATH)) {
        // The help file of the language from the cabinet; one already there
        // is reused when the driver is known.  Without it the help path stays
        // the cabinet's file name, which opens nothing.
        std::u16string path = cabinet;
        ExtractHelpFile(driverName.c_str(), folder, cabinet, language, withDriver ? 1 : 0, &path);
        return path;
    }
    paths.SetHelpChoice(LogPrinter().modelLanguageUsable ? 1 : 0);
    WCHAR help[2 * MAX_PATH] = {};
    if (!paths.GetFilePath(kFileKindHelp, help, 2 * MAX_PATH, 1, 0)) return {};
    return help;
}

int CUIMgr::Initialize(const DEVMODEW* devmode, int deviceSheet, const WCHAR* dataFile, const WCHAR* templateFile,
                       DWORD selector, LANGID language) {
    try {
        // Has to come first: the file paths, the printer and driver data and the resources used
        // below are all reached through the data manager.
        if (!CDataMgr::Initialize(printer_, devmode, 0, deviceSheet, dataFile, templateFile, selector, language))
            return 0;
        CFilePagePath& paths = FilePaths();
        WCHAR strings[2 * MAX_PATH] = {};
        // Only the presence of the string data is tested; the path is not used further here.
        if (!paths.GetFilePath(kFileKindStringData, strings, 2 * MAX_PATH, 1, 0) || strings[0] == 0) return 0;
        const PRINTER_INFO_2W* printer = PrinterInfo();
        const DRIVER_INFO_2W* driver = DriverInfo();
        const WCHAR* printerName = printer != nullptr ? printer->pPrinterName : nullptr;
        const WCHAR* driverData = driver != nullptr && driver->pDataFile != nullptr ? driver->pDataFile : dataFile;
        const LANGID uiLanguage = Resources().GetLangID();
        // Without a printer the templates are found through the data file
        // and the template folder, as the model is.
        const WCHAR* templateFolder = printerName == nullptr ? templateFile : nullptr;
        if (!templates_.SetSource(printerName, driverData, templateFolder, uiLanguage)) return 0;
        UICore::IUICore* core = Core();
        // SetSource has run by now, so the templates know where to read from. The dependency data
        // is loaded only after the conversion into pageData_ has succeeded.
        if (core == nullptr || !templates_.ConvertXMLToCtrlTbl(&pageData_, core) || !depend_.Load(&paths)) return 0;
        const std::u16string driverName = driver != nullptr && driver->pName != nullptr ? driver->pName : u"demo";
        help_.path = HelpPath(driverName, driver != nullptr, uiLanguage);
        idData_ = std::make_unique<CIDData>(this);
    } catch (...) {
        idData_.reset();
        return 0;
    }
    return 1;
}

void CUIMgr::RemoveMnemonic(std::u16string& text) {
    // "Save(&S):" becomes "Save", the colon going with the cut; "&Copies:" becomes "Copies" and "A
    // && B" becomes "A & B".
    const size_t cut = text.find(u"(&");
    if (cut != std::u16string::npos) text.erase(cut);
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    if (!out.empty() && out.back() == u':') out.pop_back();
    text = std::move(out);
}

std::u16string CUIMgr::FormatFunctionValue(DWORD functionId, LONG value) {
    char buffer[32];
    // A value of 125 reads "12.5" for function 415 and "125" for function 414.
    if (functionId >= 415 && functionId <= 418) std::snprintf(buffer, sizeof buffer, "%.1f", double(value) / 10.0);
    else std::snprintf(buffer, sizeof buffer, "%d", int(value));
    return zv::ToU16(buffer);
}

int CUIMgr::GetFunctionName(DWORD functionId, std::u16string& text) {
    UICore::IUICore* core = Core();
    if (core == nullptr) return 0;
    const int id = core->GetFunctionAttrInt(functionId);
    std::u16string caption;
    // The caller's text is the fallback for a missing id or string, and it too passes through
    // RemoveMnemonic.
    if (id != 0 && Resources().GetString(DWORD(id), &caption)) text = caption;
    RemoveMnemonic(text);
    return 1;
}

int CUIMgr::GetFunctionValueText(DWORD functionId, DWORD itemId, std::u16string& text) {
    UICore::IUICore* core = Core();
    if (core == nullptr) return 0;
    if (core->GetFunctionKind(functionId) != 0) {
        LONG value = 0;
        DWORD current = 0;
        bool read = core->GetItemAttributeInt(functionId, itemId, u"x", &value) != 0;
        // The second source knows only the current item's number, so it may answer only when
        // itemId is that item.
        if (!read && core->GetCurrentItemId(functionId, &current) && current == itemId)
            read = core->GetCurrentItemXValue(functionId, &value, 0) != 0;
        if (read) text = FormatFunctionValue(functionId, value);
    } else {
        LONG j = 0;
        std::u16string s;
        // A zero "j" or a string missing from the resources both fall through to the item's own
        // text.
        if (core->GetItemJValue(functionId, itemId, &j) && j != 0 && Resources().GetString(DWORD(j), &s)) text = s;
        else if (core->GetItemZText(functionId, itemId, &s)) text = s;
    }
    RemoveMnemonic(text);
    return 1;
}

int CUIMgr::HasAdminRights() {
    UICore::IUICore* core = Core();
    DWORD item = 0;
    // Reads the selection that CUIProcMgr::ClassifyPort stored (1 or 2); no access check is made
    // here.
    return core != nullptr && core->GetCurrentItemId(594, &item) && item == 1 ? 1 : 0;
}

}  // namespace UIProc
