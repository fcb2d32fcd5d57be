// The bidirectional client's view of a dialog manager.
#include "platform/spool/spool.h"
#include "platform/window/menu.h"
#include "ui/core/iuicore.h"
#include "ui/core/uicore.h"
#include "ui/core/settingsvalues.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/printer/bidi.h"
#include "ui/printer/printerconfig.h"
#include "ui/printer/waitdialog.h"

#include <algorithm>
#include <vector>

namespace DDI {

namespace {

// The application's face of a UI core (items and their attributes of the
// full UI core).
class CCoreView : public IConfigurationCore {
public:
    // Neither pointer is owned. When the core is not a CUICore, full_ is null: attributes then
    // read as absent and SetAttribute does nothing, while functions, items and selection still
    // work through core_.
    explicit CCoreView(UICore::IUICore* core) : core_(core), full_(dynamic_cast<UICore::CUICore*>(core)) {}
    bool HasFunction(DWORD function) override {
        std::vector<DWORD> ids;
        core_->GetFunctionIds(ids);
        return std::find(ids.begin(), ids.end(), function) != ids.end();
    }
    int FunctionKind(DWORD function) override { return HasFunction(function) ? core_->GetFunctionKind(function) : 0; }
    std::vector<LONG> Items(DWORD function) override {
        std::vector<DWORD> ids;
        if (!HasFunction(function)) return {};
        core_->GetItemIds(function, ids);
        return std::vector<LONG>(ids.begin(), ids.end());
    }
    // An absent function gives an empty list and so false. The ids are fetched again on each call.
    bool HasItem(DWORD function, LONG item) override {
        auto items = Items(function);
        return std::find(items.begin(), items.end(), item) != items.end();
    }
    std::optional<LONG> Attribute(DWORD function, LONG item, const char16_t* name) override {
        UICore::CCoreItemInfo* info = full_ != nullptr && HasItem(function, item) ? full_->FindItem(function, DWORD(item)) : nullptr;
        LONG value = 0;
        // An absent item or attribute gives nullopt, not 0, because callers tell the two apart:
        // ApplyTrayPaperInfo gives up on a missing "M" but accepts the value 0.
        if (info == nullptr || !info->GetAttributeInt(nullptr, name, &value)) return std::nullopt;
        return value;
    }
    void SetAttribute(DWORD function, LONG item, const char16_t* name, LONG value) override {
        UICore::CCoreItemInfo* info = full_ != nullptr && HasItem(function, item) ? full_->FindItem(function, DWORD(item)) : nullptr;
        if (info != nullptr) info->SetAttributeInt(nullptr, name, value);
    }
    // Unlike the reads above, this passes the ids on unchecked; a caller that must know whether
    // the function exists asks HasFunction first, as SwitchIfPresent does.
    void Select(DWORD function, LONG item) override { core_->SelectItemById(function, DWORD(item), 1, 0); }

private:
    UICore::IUICore* core_;
    UICore::CUICore* full_;
};

// Borrows the manager, which must outlive the view, and owns the core view it hands out.
class CManagerView : public IBidiManager {
public:
    explicit CManagerView(UIProc::CUIProcMgr* m) : m_(m) {}

    std::u16string PrinterName() override { return m_->PrinterName(); }
    std::u16string ModelName() override {
        WCHAR buffer[261] = {};
        if (m_->Ini() == nullptr || m_->Ini()->GetAnswer(3, buffer, 261) == 0) return {};
        return std::u16string(buffer);
    }
    std::u16string DriverName() override {
        HANDLE printer = nullptr;
        // OpenPrinterW takes a pointer to non-const characters, hence the local copy.
        std::u16string name = m_->PrinterName();
        if (!OpenPrinterW(name.data(), &printer, nullptr)) return {};
        DWORD needed = 0;
        // This call is expected to fail; it is made for the byte count in needed. A count too
        // small for the structure means the probe gave nothing usable, and the name stays empty.
        GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
        std::u16string driver;
        if (needed >= sizeof(DRIVER_INFO_2W)) {
            std::vector<BYTE> info(needed);
            if (GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed)) {
                const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
                // pName points into info, so the text is copied out before the buffer goes.
                if (di->pName != nullptr) driver = di->pName;
            }
        }
        ClosePrinter(printer);
        return driver;
    }
    bool HasCore() override { return m_->Core() != nullptr; }
    IConfigurationCore* ConfigurationCore() override {
        if (m_->Core() == nullptr) return nullptr;
        // Built on first use and kept, with the core pointer of that moment; the manager's core
        // must therefore stay the same object while this view lives. The returned pointer dies
        // with the view.
        if (!core_) core_ = std::make_unique<CCoreView>(m_->Core());
        return core_.get();
    }
    bool CurrentItem(DWORD function, int* item) override {
        DWORD id = 0;
        if (m_->Core() == nullptr || !m_->Core()->GetCurrentItemId(function, &id)) return false;
        *item = static_cast<int>(id);
        return true;
    }
    bool StatusUtilityFound() override { return (m_->Flags() & UIProc::kMgrStatusUtility) != 0; }
    bool ReadStoredRecord(BYTE record[52]) override { return Store().ReadTonerAndPhotoStatus(record) != 0; }
    bool WriteStoredRecord(const BYTE record[52]) override { return Store().WriteTonerAndPhotoStatus(record) != 0; }
    bool DeleteStoredRecord() override { return Store().DeleteTonerAndPhotoStatus() != 0; }
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // one argument.
    HWND ShowWaitWindow(int messageId) override { return DDI::ShowWaitWindow(m_, messageId); }
    UIProc::CQkapiDll* Library() override { return m_->BidiLibrary(); }
    DWORD PrinterInfoFlags() override { return m_->LogPrinter().wCapabilities1; }
    DWORD UIInfoFlags() override { return m_->Manager().Resources().uiInfo.dwUICapabilities1; }
    bool Text(int id, std::u16string& out) override {
        // An empty text counts as missing, so a caller that gets true has something to show.
        return m_->Resources().GetString(DWORD(id), &out) != 0 && !out.empty();
    }
    int MessageBox(HWND owner, const std::u16string& body, const std::u16string& caption, UINT style) override {
        return MessageBoxW(owner, body.c_str(), caption.c_str(), style);
    }

private:
    // The settings store named after the printer and its driver.
    DDI::CIFAUDF Store() {
        // A store is set up anew for each read, write or delete, so the three address the same
        // printer and driver pair. Without driver information the driver name is passed as null.
        DDI::CIFAUDF store;
        const DRIVER_INFO_2W* driver = m_->DriverInfo();
        store.SetNames(m_->PrinterName().c_str(), driver != nullptr ? driver->pName : nullptr);
        return store;
    }
    UIProc::CUIProcMgr* m_;
    std::unique_ptr<CCoreView> core_;
};

}  // namespace

std::unique_ptr<IBidiManager> ManagerView(UIProc::CUIProcMgr* manager) {
    // A null manager gives a null view, which CBidi::GetFromPrinter checks for and answers with 0.
    if (manager == nullptr) return nullptr;
    return std::make_unique<CManagerView>(manager);
}

}  // namespace DDI
