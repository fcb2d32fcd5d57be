// The job record as the players see it: the JobSettingsRecord (named offsets
// in render/spoolstream/job_settings.h) followed by the caller's tail. Every
// read goes through the bounds-checked view over the whole record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "render/spoolstream/job_settings.h"

namespace zvout {

namespace jsr = zv::spoolstream::jsr;

// The caller's tail.
constexpr size_t kTailOutputRecord = 7424;  // OutputStream*
constexpr size_t kTailResourceModule = 7440;  // HMODULE
constexpr size_t kTailSlotF = 7464;           // zvoutf and zvoutm
constexpr size_t kTailSlotW = 7480;           // zvoutw
constexpr size_t kTailSlotPreview = 7488;     // zvoutf in preview
constexpr size_t kTailJobFlags = 7496;        // u32
constexpr size_t kTailPageFlags = 7500;       // u32
constexpr size_t kTailPreviewFile = 7528;     // char[260]
constexpr size_t kTailPreviewCallback = 7792; // pointer
constexpr size_t kTailPreviewUser = 7800;     // pointer
constexpr size_t kJobRecordSize = 7808;       // record and tail

inline jsr::View RecordView(const uint8_t* record) {
  return jsr::View(std::span<const uint8_t>(record, kJobRecordSize));
}

template <class T>
T TailGet(const uint8_t* record, size_t off) {
  T v{};
  std::memcpy(&v, record + off, sizeof v);
  return v;
}
template <class T>
void TailPut(uint8_t* record, size_t off, T v) {
  std::memcpy(record + off, &v, sizeof v);
}

}  // namespace zvout
