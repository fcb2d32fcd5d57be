// DDI::CBidi: the UI's client of the bidirectional-communication library.
// One per dialog manager: it prepares the library once, opens a channel to
// the printer after checking that the device on the printer's port is the
// driver's model, reads the status block, exchanges a request and its reply
// with retries, and closes channels again.  Everything runs on the dialog's
// UI thread and blocks it for the library's time-outs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/types.h"
#include "ui/ddi/bidiclient.h"
#include "ui/printer/channelchoice.h"
#include "ui/printer/qkapi.h"

namespace UIProc {
class CQkapiDll;
class CUIProcMgr;
}  // namespace UIProc

namespace DDI {

class IConfigurationCore;

// What the client reads of its dialog manager.
class IBidiManager {
public:
    virtual ~IBidiManager() = default;
    virtual std::u16string PrinterName() = 0;
    // The driver INI's "ModelName" (at most 260 characters).
    virtual std::u16string ModelName() = 0;
    // The printer's driver name, which names the model's key of the settings
    // store (the SNMP read community); empty when unknown.
    virtual std::u16string DriverName() { return {}; }
    // The library binding, null when the library was not loaded.
    virtual UIProc::CQkapiDll* Library() = 0;
    // The logical printer's and the UI information's flag words.
    virtual DWORD PrinterInfoFlags() = 0;
    virtual DWORD UIInfoFlags() = 0;
    // The UI resource text of an id; false when it has none.
    virtual bool Text(int id, std::u16string& out) = 0;
    virtual int MessageBox(HWND owner, const std::u16string& body, const std::u16string& caption, UINT style) = 0;
    // Whether the printer has a UI core, and the current item of one of its
    // functions (false when there is none); whether the status utility was
    // found (manager flag 0x2); the local time.
    virtual bool HasCore() { return false; }
    // The UI core as the printer's configuration is applied to it (null
    // without one); owned by the view.
    virtual IConfigurationCore* ConfigurationCore() { return nullptr; }
    virtual bool CurrentItem(DWORD function, int* item) { (void)function; (void)item; return false; }
    virtual bool StatusUtilityFound() { return false; }
    virtual void LocalTime(SYSTEMTIME* now) { GetLocalTime(now); }
    // The printer's stored status record in the settings store.
    virtual bool ReadStoredRecord(BYTE record[52]) { (void)record; return false; }
    virtual bool WriteStoredRecord(const BYTE record[52]) { (void)record; return false; }
    virtual bool DeleteStoredRecord() { return false; }
    // The wait-message dialog with a message text while the printer is
    // asked (null when it cannot be shown: the exchange goes on without it),
    // and its closing (DestroyWindow).
    virtual HWND ShowWaitWindow(int messageId);
    virtual void CloseWaitWindow(HWND window);
};

// The view of a dialog manager (null for a null manager).
std::unique_ptr<IBidiManager> ManagerView(UIProc::CUIProcMgr* manager);

// Error codes of OpenChannel.
constexpr BYTE kBidiNoMemory = 0;
constexpr BYTE kBidiNoInput = 2;
constexpr BYTE kBidiLibraryFailed = 3;
constexpr BYTE kBidiWrongModel = 4;
constexpr BYTE kBidiNoChannel = 5;

// SendReceive results.
constexpr int kSendReceiveOk = 1;
constexpr int kSendReceiveFailed = 3;
constexpr int kSendReceiveNoMemory = 0;

// A job-language or single SNMP total-status reply holds at least this much
// text behind its head.
constexpr DWORD kMinTotalStatusText = 200;

// Text ids of Initialize's messages.
constexpr int kTextLibraryBusy = 7006;     // QKInitialize answered -21
constexpr int kTextLibraryFailed = 7005;   // any other failure
constexpr int kCaptionDriver = 1240;
constexpr int kCaptionRefusal = 2001;

class CBidi : public CErrorTrap, public IBidiClient {
public:
    CBidi() = default;
    // Releases the library ("QKRelease") when this client prepared it.
    ~CBidi() override;
    CBidi(const CBidi&) = delete;
    CBidi& operator=(const CBidi&) = delete;

    int Initialize(IBidiManager* manager, HWND owner, int showMessages);
    int OpenChannel(IBidiManager* manager, const char* printer, HANDLE* handle, DWORD mask, DWORD* type,
                    BYTE* error, int listKind);
    int OpenPrinterChannel(IBidiManager* manager, HANDLE* handle, DWORD mask, DWORD* type, BYTE* error);
    // The status block (its size, 0 on failure); the channel is closed in
    // every case and *handle cleared.
    DWORD ReadStatus(std::vector<BYTE>& out, HANDLE* handle);
    // Up to three attempts of send, size probe and receive.  1 with the reply,
    // 3 when every attempt failed, 0 when memory ran out.
    int SendReceive(HANDLE handle, const BYTE* request, DWORD length, std::vector<BYTE>& reply, DWORD* replyLength);
    void CloseChannel(HANDLE handle);
    // -1 (no box) when a text is missing, else the box's answer.
    int ShowMessage(HWND owner, IBidiManager* manager, int caption, int body, UINT style);

    // The printer's total status over the job-language channel or SNMP
    // (single reply, or nine blocks when bit 0x40 of the UI information's
    // flag word is set); null on every failure, the channel closed.
    std::unique_ptr<CTotalStatus> GetTotalStatus(IBidiManager* manager, HWND owner);
    // The status block read (mask 4) and stored with the local time; a block
    // of another version stores an all-zero record.  1 when it was written.
    int RequestStatus(IBidiManager* manager);
    // 1 when the stored record is to be read again.
    int IsAcquisitionDue(IBidiManager* manager);
    // At a page start: 0 when nothing could be attempted (no manager, no
    // status utility, the library not prepared), else 1; a failed request
    // shows text 7017 and drops the stored record.
    int AutoAcquire(IBidiManager* manager, HWND owner);
    int ReadStoredStatus(IBidiManager* manager, TonerAndPhotoStatusRecord* record);
    int DiscardStoredStatus(IBidiManager* manager);
    // Reads the status block (mask 4) and applies it to the UI core: 1, or 0
    // with the UI core unchanged.
    int AcquireAndApply(IBidiManager* manager);
    // The get-from-printer button: prepares the library with messages, then
    // AcquireAndApply; a failure of the exchange shows text 7006 under
    // caption 1240.  1, or 0.
    int GetFromPrinter(IBidiManager* manager);

    // The dialog manager's face.
    int Initialize(UIProc::CUIProcMgr* manager, HWND owner, int showMessages) override;
    int AutoAcquire(HWND owner, UIProc::CUIProcMgr* manager) override;
    int RequestStatus(UIProc::CUIProcMgr* manager) override;
    int ReadStoredStatus(UIProc::CUIProcMgr* manager, TonerAndPhotoStatusRecord* record) override;
    int DiscardStoredStatus(UIProc::CUIProcMgr* manager) override;
    std::unique_ptr<CTotalStatus> GetTotalStatus(HWND owner, UIProc::CUIProcMgr* manager) override;
    int GetFromPrinter(UIProc::CUIProcMgr* manager) override;

    int initialised = 0;                   // 1 once QKInitialize succeeded; never cleared
    UIProc::CQkapiDll* library = nullptr;  // taken by Initialize

private:
    template <typename Fn>
    Fn Export(const char* name) const;
};

// Makes the dialog managers' clients DDI::CBidi (DDI::SetBidiClientFactory).
void InstallBidiClient();

}  // namespace DDI
