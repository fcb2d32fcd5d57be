// The printer's status as last read from it, stored per printer in the
// settings store, and when a page start asks the printer for it again.
#pragma once

#include "platform/base/files.h"
#include "ui/ddi/bidiclient.h"

namespace DDI {

class CRequestStatus_Ver177;

// UI-core functions: automatic acquisition (item 1 = off) and the interval
// in hours (0 = at every page start, -2 = never).
constexpr DWORD kFunctionAutoAcquireOff = 831;
constexpr DWORD kFunctionAcquireInterval = 245;
constexpr int kIntervalNever = -2;

// Text ids of the acquisition.
constexpr int kTextWaitForPrinter = 5012;
constexpr int kTextAutoAcquireFailed = 7017;
constexpr int kTextAcquireFailed = 7018;

// Fills the record's levels and flags from the status block (the time is the
// caller's): 1, or 0 for a null record.
int StoreStatusRecord(const CRequestStatus_Ver177* reply, TonerAndPhotoStatusRecord* record);

// Whether the stored record (null: none) is due to be read again at `now`;
// `interval` is the current item of the interval function, absent without a
// UI core.
bool IsAcquisitionDue(const TonerAndPhotoStatusRecord* stored, const SYSTEMTIME& now, bool hasCore, int interval);

}  // namespace DDI
