// The playback worker: writes the RKP job header, follows the page-control
// stream as it grows (a fresh read each pass, only up to the last complete
// record, 100 ms between passes), hands every page to the job-control module
// by its ordinals, switches settings sections and writes the trailer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zv::spl {

struct SplJob;
class WorkerControl;

// The worker's body (the job's playback thread). Its result is kept in the
// job (1 success, 0 failure or abort); a failure marks the job failed.
void SplPlaybackThread(SplJob& job, WorkerControl& control);

// The settings handed to the job-control module for `inForce` (a copy is
// changed): copies, duplex and stamp bits by the job's modes.
void SplAdjustSectionSettings(const SplJob& job, std::span<const uint8_t> current, std::vector<uint8_t>& inForce);

}  // namespace zv::spl
