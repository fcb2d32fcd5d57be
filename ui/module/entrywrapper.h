// The wrapper every printer-interface export of zvui runs its call in: it
// makes an entry object, runs one entry operation on it and deletes it.  An
// entry object that cannot be made, or an exception from the operation,
// gives the export's failure value: GDI_ERROR for the device capabilities
// (0 would read as "no entries"), -1 for the property sheets (0 would read
// as a call that succeeded), 0 for the others (FALSE,
// DOCUMENTEVENT_UNSUPPORTED).  Nothing crosses the export but that value.
#pragma once

#include <new>

#include "platform/base/types.h"
#include "platform/spool/printerui.h"

namespace DDI {

inline constexpr DWORD kCapabilitiesFailure = DC_GDI_ERROR;
inline constexpr LONG kPropertySheetsFailure = -1;

template <class Entry, class Result, class Call>
Result RunEntry(Result failure, Call&& call) {
    Entry* entry = new (std::nothrow) Entry;
    if (entry == nullptr) return failure;
    Result result = failure;
    try {
        result = call(*entry);
    } catch (...) {
        result = failure;
    }
    delete entry;
    return result;
}

}  // namespace DDI
