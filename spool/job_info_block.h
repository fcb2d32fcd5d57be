// The job-information block handed to the job-control module with every page:
// the frame's values from the job id on (layout in spool/jobcon_abi.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "spool/jobcon_abi.h"
#include "spool/rkp_frame.h"

namespace zv::spl {

struct JobInfoExtra {
  int32_t sideCounter = 1;
  uint32_t pagesEnded = 0;
  std::string formFile;
};

// Texts are cut to their fields with a terminating zero.
std::array<uint8_t, jobcon::kBlockSize> BuildJobInfoBlock(const RkpFrame& f, const JobInfoExtra& extra);

}  // namespace zv::spl
