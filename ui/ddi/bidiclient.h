// DDI::IBidiClient: the printer-information client of one UI process manager,
// the face through which the pages and controls ask the printer for its status
// over the bidirectional library.  The manager makes its client empty (nothing
// is asked of the library then) through the factory below and releases it
// before the library; the client prepares the library on demand.
//
// The client's exchanges with the printer belong to the printer
// communication (ui/printer), whose DDI::CBidi the zvui module installs as
// the factory.  Without it, the factory makes the release-only client
// DDI::CIdleBidi.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/files.h"
#include "platform/base/types.h"
#include "ui/core/errortrap.h"

namespace UIProc {
class CQkapiDll;
class CUIProcMgr;
}  // namespace UIProc

namespace DDI {

// The printer's status as last read from it, kept per printer in the settings
// store ("TonerAndPhotoSts" under the printer's "TempSTS" key): 52 bytes,
// little-endian.
struct TonerAndPhotoStatusRecord {
    SYSTEMTIME acquired;  // local time of the request
    int32_t levels[8];    // consumable levels 1-8
    uint32_t flags;       // the toner and photoconductor bits
};
static_assert(sizeof(TonerAndPhotoStatusRecord) == 52);

// The printer's total status (the reply of version 129): its ten fields in
// order.  The caller owns the object.
class CTotalStatus {
public:
    virtual ~CTotalStatus() = default;
    virtual LONGLONG TotalStatusField1() const = 0;
    virtual LONGLONG TotalStatusField2() const = 0;
    virtual LONGLONG TotalStatusField3() const = 0;
    virtual LONGLONG TotalStatusField4() const = 0;
    virtual LONGLONG TotalStatusField5() const = 0;
    virtual LONGLONG TotalStatusField6() const = 0;
    virtual LONGLONG TotalStatusField7() const = 0;
    virtual LONGLONG TotalStatusField8() const = 0;
    virtual LONGLONG TotalStatusField9() const = 0;
    virtual LONGLONG TotalStatusField10() const = 0;
};

class IBidiClient {
public:
    virtual ~IBidiClient() = default;

    // Prepares the manager's bidirectional library once (the first success
    // is kept): 1, or 0 after showing its own messages when showMessages is
    // set.
    virtual int Initialize(UIProc::CUIProcMgr* manager, HWND owner, int showMessages) = 0;
    // With the manager's status utility available: prepares the library and,
    // when automatic acquisition is on (831 not at item 1) and the interval
    // of 245 (hours) has passed, asks the printer for its status.  0 when
    // nothing could be attempted, else 1.
    virtual int AutoAcquire(HWND owner, UIProc::CUIProcMgr* manager) = 0;
    // Asks the printer for its status and stores the record with the local
    // time: 1 when a record was stored.
    virtual int RequestStatus(UIProc::CUIProcMgr* manager) = 0;
    // Copies the printer's stored record: 1 when one was read.
    virtual int ReadStoredStatus(UIProc::CUIProcMgr* manager, TonerAndPhotoStatusRecord* record) = 0;
    // Deletes the printer's stored record: 1 when one existed.
    virtual int DiscardStoredStatus(UIProc::CUIProcMgr* manager) = 0;
    // The printer's total status over the bidirectional channel, or null when
    // the channel cannot be opened, the exchange fails or the reply is of
    // another version.
    virtual std::unique_ptr<CTotalStatus> GetTotalStatus(HWND owner, UIProc::CUIProcMgr* manager) = 0;
    // Asks the printer for its configuration and writes the installed
    // options into the UI core (showing its own messages): 1, or 0 with the
    // UI core unchanged.
    virtual int GetFromPrinter(UIProc::CUIProcMgr* manager) = 0;
};

// The client as far as its release step: when it was initialised and has a
// library, its destruction calls the library's "QKRelease" (when the library
// has it); the library belongs to the UI process manager and is not deleted
// here.  It asks the printer nothing: each exchange answers that nothing
// could be attempted (0, or null) and leaves the library alone.
class CIdleBidi : public CErrorTrap, public IBidiClient {
public:
    CIdleBidi() = default;
    ~CIdleBidi() override;
    CIdleBidi(const CIdleBidi&) = delete;
    CIdleBidi& operator=(const CIdleBidi&) = delete;

    int Initialize(UIProc::CUIProcMgr* manager, HWND owner, int showMessages) override;
    int AutoAcquire(HWND owner, UIProc::CUIProcMgr* manager) override;
    int RequestStatus(UIProc::CUIProcMgr* manager) override;
    int ReadStoredStatus(UIProc::CUIProcMgr* manager, TonerAndPhotoStatusRecord* record) override;
    int DiscardStoredStatus(UIProc::CUIProcMgr* manager) override;
    std::unique_ptr<CTotalStatus> GetTotalStatus(HWND owner, UIProc::CUIProcMgr* manager) override;
    int GetFromPrinter(UIProc::CUIProcMgr* manager) override;

    int initialised = 0;                    // 1 once the library was prepared; never cleared
    UIProc::CQkapiDll* library = nullptr;  // the manager's library, taken when prepared
};

// Makes a UI process manager's client (empty).
using BidiClientFactory = std::unique_ptr<IBidiClient> (*)();
std::unique_ptr<IBidiClient> CreateBidiClient();
// Installs the factory CreateBidiClient uses (null: the release-only client
// again).
void SetBidiClientFactory(BidiClientFactory factory);

}  // namespace DDI
