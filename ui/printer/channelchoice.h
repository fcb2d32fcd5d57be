// The two decisions the channel client takes on what the printer reports:
// whether the device is the driver's model, and which channel to open.  Both
// read only the bytes they are given.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/base/types.h"

namespace DDI {

// The channel on which the printer understands job-language inquiries.
constexpr DWORD kChannelJobLanguage = 0x10010002;

// Whether a device ID names the model: some "MDL:" value in it is the
// beginning of the model name.  A value runs to the first ';' after it, or
// when there is none to the first zero byte or the end of the ID; an empty
// value names no model.
bool ModelMatches(const BYTE* id, size_t size, std::string_view model);

// The channel choice over 8-byte records (type, capability bits): for each
// record in order the types of list kind 2 or 3 are tried in order; the
// first record whose type is on the list and whose bits share one with the
// mask gives the type.  False for another kind or no such record.
bool ChooseChannel(const BYTE* records, size_t count, DWORD mask, int listKind, DWORD& type);

}  // namespace DDI
