// The monochrome player's job writer: the RKP job-language lines, the
// page-language job set-up, per-page orientation and offset commands, the
// raster sections handed out by the monochrome engine and the page and job
// ends, all written into the caller's OutputStream.
#pragma once

#include <cstdint>
#include <vector>

#include "common/output_stream.h"

namespace zvout {

struct MonoJob {
  OutputStream* out = nullptr;
  uint32_t lastSectionId = 0;
  uint32_t sectionLength = 0;
  uint32_t sectionWritten = 0;
  uint32_t resetToggle = 0;
  uint32_t orientationValue = 0;
  int16_t frontOffsetY = 0, frontOffsetX = 0, backOffsetY = 0, backOffsetX = 0;
  int16_t maxOffset = 0, minOffset = 0;
  uint16_t binding = 0;
  std::vector<uint8_t> settings;  // copy of the JobSettingsRecord
  uint32_t sideState = 0;
  char subfolder[260] = {};
  bool sectionOverflow = false;   // data beyond the announced length arrived
};

// Results of the writer's functions.
constexpr int32_t kMonoOk = 0;
constexpr int32_t kMonoNullJob = -1;
constexpr int32_t kMonoNoMemory = -4;
constexpr int32_t kMonoStreamFailed = -5;
constexpr int32_t kMonoNoPaperTable = -30;

int32_t MonoInitJob(MonoJob** out, const uint8_t* settings, OutputStream* stream, const uint8_t* paperOri,
                    size_t paperOriSize, const char* subfolder);
int32_t MonoDestroyJob(MonoJob* job);
int32_t MonoInitPage(MonoJob* job, const uint32_t* pageWord);
int32_t MonoTerminatePage(MonoJob* job, int32_t flag);
void MonoResetPageOrientation(MonoJob* job);
// One call of the engine's section protocol; 0, or 0x80000000 once the stream
// is no longer open or when a section receives more than it announced.
int32_t MonoSectionOut(MonoJob* job, uint16_t sectionId, const void* data, uint32_t length);

// dots(v) for v in 0.1 mm at resolution r.
int32_t MonoDots(int32_t v, uint32_t r);
// True when the RKP lines are suppressed for the record.
bool MonoRkpSuppressed(const uint8_t* settings);

}  // namespace zvout
