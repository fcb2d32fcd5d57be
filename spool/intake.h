// Stream intake: DrvSplWritePrinter takes the settings record outside a page
// and stores the page's bytes unparsed in its page file inside one; the job's
// state comes from the JobSettingsRecord; a settings change either starts a
// new section or is dropped.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/types.h"

namespace zv::spl {

struct SplJob;

BOOL SplWritePrinter(SplJob* job, const void* buffer, DWORD size, DWORD* written);
// `record` is the 7,424-byte settings record with its 4-byte head.
bool SplReadSettingsRecord(SplJob& job, std::span<const uint8_t> record, bool first);
bool SplApplySettings(SplJob& job, std::span<const uint8_t> settings, bool first);
// 0 equivalent; otherwise a new section (the orientation-only marks are set
// in the job when it applies).
int SplCompareSettings(SplJob& job, std::span<const uint8_t> next);
// Loads the manual-duplex order table (built-in default, then the resource
// module's table when it has one).
void LoadDuplexOrder(SplJob& job);

}  // namespace zv::spl
