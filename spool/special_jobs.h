// The special paths a job's settings ask for at the job start: the status
// utility (job flag 0x800) and the check that a confidential job has its
// password and names, both through the driver UI library (INI key
// `UserIFModule`) and its exports `ExecuteOstrel` and `DispPasswordDialog`.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "common/job_password_block.h"
#include "platform/base/types.h"
#include "ui/module/printexports.h"

namespace zv::spl {

struct SplJob;

// The UI library's exports are bound by name with their types in
// ui/module/printexports.h; the password block is the one of
// common/job_password_block.h.
constexpr size_t kPasswordBlockSize = jpb::kSize;

// Job flag 0x800: calls ExecuteOstrel with the printer handle and the job id
// when the UI library exports it; the library stays loaded. True when called.
bool SplStartStatusUtility(SplJob& job);

enum class ConfidentialCheck { NotNeeded, Confirmed, Cancelled, CancelFailed };
// The confidential check of a job-start record (device option bit 4 set,
// storage mode 3, job option bit 11, not job id 1): nothing when the password
// has 4 characters and both names are given; otherwise after the customary
// pause the password dialog. Confirmed texts replace the frame's values; a
// refusal (or no dialog to ask) cancels the spooler job. The dialog block is
// wiped after use and never logged.
ConfidentialCheck SplCheckConfidentialJob(SplJob& job, std::span<const uint8_t> settings);

// The pause before the dialog (1,000 ms); tests record it instead.
void SetSplPause(std::function<void(DWORD)> pause);

}  // namespace zv::spl
