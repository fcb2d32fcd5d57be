// The UI-core access functions, install-time defaults, snapshots, hide flags
// and the code-page converters.
#include "ui/framework/uicoreaccess.h"

#include <cstdio>
#include <new>

#include "common/audf.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "ui/core/corequestions.h"
#include "ui/core/modelinfo.h"
#include "ui/core/uicore.h"
#include "ui/framework/installservices.h"
#include "ui/framework/uimgr.h"

namespace UIProc {

namespace {

// Gives callers access to the UI core's current items, with a missing manager or core ending in a
// 0 result. Calls go from the manager to its core and, where item objects are needed, on to the
// CUICore class; SetFunctionString and ResetZoomRate store a value first and then select the same
// item again so that the rules see it. The classes further down each keep one piece of state: a
// model item, a snapshot slot, a key path or a converted text. BuildKeyPath has to succeed before
// a hide flag can be written or read.
constexpr DWORD kZoomRate = 306;
constexpr DWORD kEntryAttributes = 997;
constexpr const WCHAR* kSettingsBase = u"SOFTWARE\\ZAVRO\\PRINTER\\";
constexpr const WCHAR* kHideValue = u"Hide";

UICore::IUICore* CoreOf(CUIMgr* manager) { return manager != nullptr ? manager->Core() : nullptr; }
// The cast of a null pointer is null, so one check on the result covers a missing manager, a
// missing core and a core of another class.
UICore::CUICore* Full(UICore::IUICore* core) { return dynamic_cast<UICore::CUICore*>(core); }

std::u16string Decimal(long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    return zv::ToU16(text);
}

// The decimal value at the start of a text (an optional sign, digits), as
// the C library's conversion reads it; 0 without digits.
long long ParseDecimal(const WCHAR* text) {
    while (*text == u' ' || *text == u'\t') ++text;
    bool negative = false;
    if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
    long long value = 0;
    // Digits are taken only while the value is below 4,294,967,296, so it ends at 42,949,672,959
    // at most and cannot overflow; further digits are ignored. "-12x" gives -12.
    for (; *text >= u'0' && *text <= u'9' && value < 0x100000000LL; ++text) value = value * 10 + (*text - u'0');
    return negative ? -value : value;
}

// Reselects the current item of the function with rule propagation.
int Reselect(UICore::CUICore* core, DWORD functionId) {
    UICore::CCoreItemInfo* item = core->GetCurrentItem(functionId);
    if (item == nullptr) return 0;
    return core->SelectItem(functionId, item, nullptr, 1, 0, 1);
}

}  // namespace

// A result of 0 does not tell a missing core or current item from an item whose id is 0.
DWORD GetFunctionValue(UICore::IUICore* core, DWORD functionId) {
    DWORD item = 0;
    if (core == nullptr || !core->GetCurrentItemId(functionId, &item)) return 0;
    return item;
}

int SetFunctionValue(CUIMgr* manager, DWORD functionId, DWORD itemId, int record) {
    UICore::IUICore* core = CoreOf(manager);
    return core != nullptr ? core->SelectItemById(functionId, itemId, 1, 0, record) : 0;
}

LONG GetNumericValue(CUIMgr* manager, DWORD functionId) {
    UICore::CUICore* core = Full(CoreOf(manager));
    UICore::CCoreItemInfo* item = core != nullptr ? core->FindItem(functionId, 0) : nullptr;
    LONG value = 0;
    if (item == nullptr || !item->GetXValue(&value)) return 0;
    return value;
}

int GetFunctionString(CUIMgr* manager, DWORD functionId, std::u16string* out) {
    UICore::IUICore* core = CoreOf(manager);
    if (core == nullptr || out == nullptr) return 0;
    return core->GetCurrentItemYString(functionId, out, 0) ? 1 : 0;
}

int SetFunctionString(CUIMgr* manager, DWORD functionId, const WCHAR* text) {
    UICore::CUICore* core = Full(CoreOf(manager));
    if (core == nullptr) return 0;
    // A null text skips the store and only selects the current item again.
    if (text != nullptr) {
        UICore::CCoreItemInfo* item = core->GetCurrentItem(functionId);
        if (item == nullptr) return 0;
        item->SetText(UICore::kTagY, text);
    }
    return Reselect(core, functionId);
}

int GetFunctionDisplayText(CUIMgr* manager, DWORD functionId, std::u16string* out) {
    UICore::CUICore* core = Full(CoreOf(manager));
    if (core == nullptr || out == nullptr) return 0;
    UICore::CCoreItemInfo* item = core->GetCurrentItem(functionId);
    if (item == nullptr) return 0;
    LONG stringId = 0;
    // A string id that is 0 or whose string cannot be loaded falls through to the "z" text. The
    // manager needs no check of its own here, since a core was obtained from it.
    if (item->GetJValue(&stringId) && stringId != 0) {
        std::u16string text;
        if (manager->Resources().GetString(DWORD(stringId), &text)) {
            *out = text;
            return 1;
        }
    }
    return item->GetZText(out) ? 1 : 0;
}

int ResetZoomRate(UICore::IUICore* core) {
    UICore::CUICore* full = Full(core);
    // The 100 goes in before the selection, because the rules run during Reselect and must find
    // the new rate. When it cannot be stored, nothing is selected.
    if (full == nullptr || !full->SetCurrentItemXValue(kZoomRate, 100)) return 0;
    return Reselect(full, kZoomRate);
}

int SetZoomRateToFit(UICore::IUICore* core) {
    if (core == nullptr) return 0;
    const LONG fit = ComputeZoomLimit(core);
    // Without a positive fit the current zoom rate stays as it is.
    if (fit <= 0) return 0;
    return core->SetCurrentItemXValue(kZoomRate, fit);
}

DWORD GetControlItemValue(CUIMgr* manager, DWORD controlId) {
    if (manager == nullptr || manager->Core() == nullptr) return 0;
    return manager->PageData().GetControlData(controlId).itemValue;
}

int GetEntryAttrInt(CUIMgr* manager, DWORD functionId, const WCHAR* name, LONG* out) {
    UICore::IUICore* core = CoreOf(manager);
    if (core == nullptr || name == nullptr || out == nullptr) return 0;
    // The function id serves as an item id here: for function 306 the attribute is read from item
    // 306 of function 997.
    return core->GetItemAttributeInt(kEntryAttributes, functionId, name, out) ? 1 : 0;
}

int GetControlEntryAttrInt(CUIMgr* manager, DWORD controlId, const WCHAR* name, LONG* out) {
    if (manager == nullptr || manager->Core() == nullptr) return 0;
    const DWORD functionId = manager->PageData().GetControlData(controlId).functionId;
    return functionId != 0 ? GetEntryAttrInt(manager, functionId, name, out) : 0;
}

int GetDriverNameForInstall(CUIMgr* manager, std::u16string* out) {
    if (manager == nullptr || out == nullptr) return 0;
    const PRINTER_INFO_2W* printer = manager->PrinterInfo();
    const DRIVER_INFO_2W* driver = manager->DriverInfo();
    if (printer == nullptr || driver == nullptr || driver->pDataFile == nullptr) return 0;
    std::u16string name = DDI::DriverNameForInstall(printer->pPrinterName, driver->pDataFile);
    // An empty name counts as a failure, and out keeps its earlier content.
    if (name.empty()) return 0;
    *out = std::move(name);
    return 1;
}

int GetPrinterName(CUIMgr* manager, std::u16string* out) {
    if (manager == nullptr || out == nullptr) return 0;
    const PRINTER_INFO_2W* printer = manager->PrinterInfo();
    if (printer == nullptr || printer->pPrinterName == nullptr) return 0;
    *out = printer->pPrinterName;
    return 1;
}

// ---- Install-time default ---------------------------------------------------

CInstallDefaultValue::CInstallDefaultValue() = default;
// Defined here because the header only forward-declares CCoreItemInfo, and unique_ptr needs the
// complete type to delete it.
CInstallDefaultValue::~CInstallDefaultValue() = default;

BOOL CInstallDefaultValue::Load(UICore::IUICore* core, DWORD functionId) {
    UICore::CUICore* full = Full(core);
    if (full == nullptr || functionId == 0) return FALSE;
    UICore::CModelInfo* info = full->ModelInformation();
    UICore::CModelInfoHandler* model = info != nullptr ? info->BaseHandler() : nullptr;
    // The object owns the loaded item. A missing model or item leaves item_ null, whereas the
    // early return above keeps the item of an earlier Load.
    item_.reset(model != nullptr ? model->LoadItemInfo(functionId, 0) : nullptr);
    return item_ != nullptr;
}

BOOL CInstallDefaultValue::GetDefaultText(UICore::IUICore* core, DWORD functionId, std::u16string* out) {
    if (out == nullptr) return FALSE;
    std::u16string text;
    if (!Load(core, functionId) || !item_->GetYString(&text)) {
        out->clear();
        return FALSE;
    }
    if (text.size() > 1024) text.resize(1024);
    *out = std::move(text);
    return TRUE;
}

// ---- Snapshot ---------------------------------------------------------------

CBackupUICore::~CBackupUICore() {
    // The core is held as a plain pointer and used again here, so it must outlive this object.
    if (slot_ != -1) {
        if (UICore::CUICore* core = Full(core_)) core->DeleteSnapshot(slot_);
    }
}

BOOL CBackupUICore::Backup(LONG slot) {
    UICore::CUICore* core = Full(core_);
    // Slot -1 is refused because it marks "nothing held", and the destructor would then never
    // delete the snapshot. SaveSnapshot comes last, so a refused call takes none.
    if (slot_ != -1 || slot == -1 || core == nullptr || !core->SaveSnapshot(slot)) return FALSE;
    slot_ = slot;
    return TRUE;
}

// ---- Hide flags -------------------------------------------------------------

BOOL CHideMessageAUDF::BuildKeyPath(const WCHAR* driverName, const WCHAR* printerName) {
    if (printerName == nullptr || driverName == nullptr || *driverName == 0) return FALSE;
    std::u16string printer(printerName);
    // A backslash separates key levels, so the printer name must not contain one: "\\SRV\P1"
    // becomes ",,SRV,P1" and stays a single level.
    for (char16_t& c : printer)
        if (c == u'\\') c = u',';
    WCHAR user[258] = {};
    DWORD size = 258;
    // An unreadable user name leaves the last part of the path empty; the call still succeeds.
    if (!GetUserNameW(user, &size)) user[0] = 0;
    keyPath_ = std::u16string(kSettingsBase) + driverName + u"\\HideMessage\\" + printer + u"\\" + user;
    return TRUE;
}

std::u16string CHideMessageAUDF::MessageKey(int message) const { return keyPath_ + u"\\" + Decimal(message); }

BOOL CHideMessageAUDF::SetHide(int message, int flag) {
    if (keyPath_.empty()) return FALSE;
    const std::u16string path = MessageKey(message);
    HKEY key = nullptr;
    // The key is created only when it cannot be opened; a result other than 0 is a failure.
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ | KEY_WRITE, &key, nullptr) != 0 &&
        ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ | KEY_WRITE, &key, nullptr) != 0)
        return FALSE;
    // The text without a terminating zero.
    const std::u16string text = Decimal(flag);
    // The size is in bytes: flag 10 is stored as two characters, 4 bytes.
    const bool written = ZVAUDFSetValueEx(key, kHideValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                          DWORD(text.size() * sizeof(WCHAR))) == 0;
    // Closed before the results are combined, so a failed write does not leave the key open.
    const bool closed = ZVAUDFCloseKey(key) == 0;
    return written && closed ? TRUE : FALSE;
}

int CHideMessageAUDF::GetHide(int message) {
    if (keyPath_.empty()) return 0;
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, MessageKey(message).c_str(), KEY_READ, &key, nullptr) != 0) return 0;
    // One element more than the query may fill, which leaves room for the terminator added below.
    WCHAR text[261] = {};
    DWORD type = 0, size = 260 * sizeof(WCHAR);
    const bool read = ZVAUDFQueryValueEx(key, kHideValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == 0;
    ZVAUDFCloseKey(key);
    if (!read || type != REG_SZ) return 0;
    // Stored without a terminator: the length is the size's.
    const size_t n = size / sizeof(WCHAR);
    // For a stored "1" the size is 2, so n is 1 and text[1] becomes zero; a full buffer of 520
    // bytes gives text[260], the last element.
    text[n < 260 ? n : 260] = 0;
    return int(ParseDecimal(text));
}

BOOL CHideMessageAUDF::DeleteAll(const WCHAR* driverName) {
    if (driverName == nullptr || *driverName == 0) return FALSE;
    // The path stops above the printer and user levels, so no BuildKeyPath is needed.
    const std::u16string path = std::u16string(kSettingsBase) + driverName + u"\\HideMessage";
    const DWORD rc = ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, path.c_str());
    return rc == 0 || rc == 2 ? TRUE : FALSE;
}

// ---- Converters -------------------------------------------------------------

const WCHAR* CUniCharFromMultiByte::Convert(const char* text) {
    // Pointers returned by an earlier Convert or Get are invalid from here on, even when this
    // conversion fails; Get then returns null.
    buffer_.reset();
    if (text == nullptr) return nullptr;
    // With a length of -1 the count includes the terminating zero: "ab" gives 3.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return nullptr;
    std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[size_t(length) + 1]());
    // Converted into a local buffer first, so buffer_ never holds a half-finished text.
    if (!buffer || MultiByteToWideChar(CP_ACP, 0, text, -1, buffer.get(), length) <= 0) return nullptr;
    buffer_ = std::move(buffer);
    return buffer_.get();
}

CMultibyteCharFromUnicode::CMultibyteCharFromUnicode(const WCHAR* text) {
    if (text == nullptr) throw HRESULT(E_FAIL);
    // Only a failed call throws: with these flags, characters the code page lacks are replaced, so
    // the result may differ from the text.
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) throw HRESULT(E_FAIL);
    buffer_.reset(new (std::nothrow) char[size_t(length) + 1]());
    // A throw here still frees the buffer, because the member is already constructed.
    if (!buffer_ || WideCharToMultiByte(CP_ACP, 0, text, -1, buffer_.get(), length, nullptr, nullptr) <= 0)
        throw HRESULT(E_FAIL);
}

}  // namespace UIProc
