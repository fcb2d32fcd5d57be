// The bidirectional client's view of a dialog manager.
#include "platform/spool/spool.h"
#include "platform/window/menu.h"
#include "ui/core/iuicore.h"
#include "ui/core/settingsvalues.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/printer/bidi.h"

#include <vector>

namespace DDI {

namespace {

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
        std::u16string name = m_->PrinterName();
        if (!OpenPrinterW(name.data(), &printer, nullptr)) return {};
        DWORD needed = 0;
        GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
        std::u16string driver;
        if (needed >= sizeof(DRIVER_INFO_2W)) {
            std::vector<BYTE> info(needed);
            if (GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed)) {
                const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
                if (di->pName != nullptr) driver = di->pName;
            }
        }
        ClosePrinter(printer);
        return driver;
    }
    bool HasCore() override { return m_->Core() != nullptr; }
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
    UIProc::CQkapiDll* Library() override { return m_->BidiLibrary(); }
    DWORD PrinterInfoFlags() override { return m_->LogPrinter().wCapabilities1; }
    DWORD UIInfoFlags() override { return m_->Manager().Resources().uiInfo.dwUICapabilities1; }
    bool Text(int id, std::u16string& out) override {
        return m_->Resources().GetString(DWORD(id), &out) != 0 && !out.empty();
    }
    int MessageBox(HWND owner, const std::u16string& body, const std::u16string& caption, UINT style) override {
        return MessageBoxW(owner, body.c_str(), caption.c_str(), style);
    }

private:
    // The settings store named after the printer and its driver.
    DDI::CIFAUDF Store() {
        DDI::CIFAUDF store;
        const DRIVER_INFO_2W* driver = m_->DriverInfo();
        store.SetNames(m_->PrinterName().c_str(), driver != nullptr ? driver->pName : nullptr);
        return store;
    }
    UIProc::CUIProcMgr* m_;
};

}  // namespace

std::unique_ptr<IBidiManager> ManagerView(UIProc::CUIProcMgr* manager) {
    if (manager == nullptr) return nullptr;
    return std::make_unique<CManagerView>(manager);
}

}  // namespace DDI
