/*
 * Keeps the last status read from the printer and decides when to ask again. AutoAcquire drives
 * it: it prepares the library, consults the settings and the age of the stored record, then calls
 * RequestStatus, which reads the status block, lets StoreStatusRecord turn it into levels and
 * flags and writes the record through the manager. A failed request shows a message and deletes
 * the record, so the next check finds none and counts as due. The overloads that take a CUIProcMgr
 * wrap it in a view held for the length of the call.
 */
#include "ui/printer/storedstatus.h"

#include <cstring>

#include "ui/printer/bidi.h"
#include "ui/printer/statusreply.h"

namespace DDI {

// A null reply returns 1 and leaves the record as it was.
int StoreStatusRecord(const CRequestStatus_Ver177* reply, TonerAndPhotoStatusRecord* record) {
    if (record == nullptr) return 0;
    if (reply == nullptr) return 1;
    for (int i = 0; i < 8; ++i) record->levels[i] = static_cast<int32_t>(reply->ConsumableLevel(i + 1));
    const LONGLONG type = reply->PrinterTypeCode();
    const auto bits48 = static_cast<uint64_t>(reply->StatusBits48());
    uint32_t flags = 0;
    // Moves the low eight of the 24 status bits up by eight places: 0xA5 sets flags 0xA500, and
    // higher bits are dropped.
    if (type == 0x108C && reply->StatusKind() == 0x82) {
        const auto bits24 = static_cast<uint32_t>(reply->StatusBits24());
        for (int b = 0; b < 8; ++b)
            if (bits24 & (1u << b)) flags |= 0x100u << b;
    }
    if (type == 0xA0B && (bits48 & 0x3) != 0) flags |= 0x100;
    struct Rule {
        uint64_t bit;
        uint32_t flag;
    };
    // These add to the flags set above. The groups are reordered, not just shifted: bits 0x10 and
    // 0x4000 set flags 0x01 and 0x10, while 0x100 to 0x800 keep their values.
    static constexpr Rule kRules[] = {
        {0x10, 0x01},       {0x20, 0x02},       {0x40, 0x04},        {0x80, 0x08},
        {0x4000, 0x10},     {0x8000, 0x20},     {0x10000, 0x40},     {0x20000, 0x80},
        {0x100, 0x100},     {0x200, 0x200},     {0x400, 0x400},      {0x800, 0x800},
        {0x40000, 0x1000},  {0x80000, 0x2000},  {0x100000, 0x4000},  {0x200000, 0x8000},
    };
    for (const auto& r : kRules)
        if (bits48 & r.bit) flags |= r.flag;
    record->flags = flags;
    return 1;
}

bool IsAcquisitionDue(const TonerAndPhotoStatusRecord* stored, const SYSTEMTIME& now, bool hasCore, int interval) {
    if (stored == nullptr) return true;
    const SYSTEMTIME& then = stored->acquired;
    // Must come first: the minutes below count within one month and cannot be compared across
    // months.
    if (then.wYear != now.wYear || then.wMonth != now.wMonth) return true;
    if (!hasCore) return false;
    const long long nowMinutes = now.wDay * 1440LL + now.wHour * 60LL + now.wMinute;
    // Stored on the 10th at 09:30 with interval 2, the record is due from 11:30 that day.
    // kIntervalNever must be handled before the call, since -2 would put the due time two hours
    // back.
    const long long dueMinutes = then.wDay * 1440LL + then.wHour * 60LL + then.wMinute + interval * 60LL;
    return nowMinutes >= dueMinutes;
}

// ---- the client's stored status ----

namespace {

bool ReadRecord(IBidiManager* manager, TonerAndPhotoStatusRecord& record) {
    BYTE raw[sizeof record];
    if (manager == nullptr || !manager->ReadStoredRecord(raw)) return false;
    std::memcpy(&record, raw, sizeof record);
    return true;
}


}  // namespace

int CBidi::RequestStatus(IBidiManager* manager) {
    if (manager == nullptr) return 0;
    TonerAndPhotoStatusRecord record{};
    HWND wait = manager->ShowWaitWindow(kTextWaitForPrinter);
    HANDLE handle = nullptr;
    std::vector<BYTE> block;
    // ReadStatus closes the channel itself, with or without a status.
    const bool read = OpenPrinterChannel(manager, &handle, 4, nullptr, nullptr) && ReadStatus(block, &handle) != 0;
    manager->CloseWaitWindow(wait);
    if (!read) return 0;
    // A block of another version leaves the record zero, time included. It is still stored and the
    // call succeeds; its year 0 then makes the next check due.
    if (auto reply = CreateRequestStatus(block.data(), block.size())) {
        manager->LocalTime(&record.acquired);
        StoreStatusRecord(reply.get(), &record);
    }
    BYTE raw[sizeof record];
    std::memcpy(raw, &record, sizeof record);
    return manager->WriteStoredRecord(raw) ? 1 : 0;
}

int CBidi::IsAcquisitionDue(IBidiManager* manager) {
    TonerAndPhotoStatusRecord stored{};
    const bool have = ReadRecord(manager, stored);
    SYSTEMTIME now{};
    if (manager != nullptr) manager->LocalTime(&now);
    int interval = 0;
    const bool core = manager != nullptr && manager->HasCore();
    if (core) manager->CurrentItem(kFunctionAcquireInterval, &interval);
    // The qualification picks the free function over this member. A null manager means no record,
    // hence due.
    return DDI::IsAcquisitionDue(have ? &stored : nullptr, now, core, interval) ? 1 : 0;
}

int CBidi::AutoAcquire(IBidiManager* manager, HWND owner) {
    if (manager == nullptr || !manager->StatusUtilityFound()) return 0;
    if (!Initialize(manager, owner, 0)) return 0;
    int off = 0;
    // A setting that cannot be read leaves automatic acquisition on.
    if (!manager->HasCore() || (manager->CurrentItem(kFunctionAutoAcquireOff, &off) && off == 1)) return 1;
    int interval = 0;
    manager->CurrentItem(kFunctionAcquireInterval, &interval);
    if (interval == kIntervalNever) return 1;
    // 0, also left when the interval cannot be read, asks at once without looking at the record.
    if (interval != 0 && !IsAcquisitionDue(manager)) return 1;
    if (RequestStatus(manager)) return 1;
    ShowMessage(owner, manager, kCaptionDriver, kTextAutoAcquireFailed, MB_OK);
    DiscardStoredStatus(manager);
    return 1;
}

int CBidi::ReadStoredStatus(IBidiManager* manager, TonerAndPhotoStatusRecord* record) {
    TonerAndPhotoStatusRecord read{};
    if (record == nullptr || !ReadRecord(manager, read)) return 0;
    *record = read;
    return 1;
}

int CBidi::DiscardStoredStatus(IBidiManager* manager) {
    return manager != nullptr && manager->DeleteStoredRecord() ? 1 : 0;
}

int CBidi::AutoAcquire(HWND owner, UIProc::CUIProcMgr* manager) {
    auto view = ManagerView(manager);
    return AutoAcquire(view.get(), owner);
}
int CBidi::RequestStatus(UIProc::CUIProcMgr* manager) {
    auto view = ManagerView(manager);
    return RequestStatus(view.get());
}
int CBidi::ReadStoredStatus(UIProc::CUIProcMgr* manager, TonerAndPhotoStatusRecord* record) {
    auto view = ManagerView(manager);
    return ReadStoredStatus(view.get(), record);
}
int CBidi::DiscardStoredStatus(UIProc::CUIProcMgr* manager) {
    auto view = ManagerView(manager);
    return DiscardStoredStatus(view.get());
}

}  // namespace DDI
