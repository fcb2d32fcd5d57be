// The stamp image of a job's first page, when it lies on a network path, is
// copied into the job's work folder before playback: regular files only,
// links not followed, at most kMaxStampImage bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zv::spl {

struct SplJob;

constexpr size_t kMaxStampImage = 16u << 20;

// `stamp` is a 904-byte stamp record; its UTF-16 image path (record offset
// 200) is replaced by the copy's path. True when nothing needed copying or the
// copy was made; false when the image could not be copied.
bool CopyNetworkStampImage(SplJob& job, std::span<uint8_t> stamp);

}  // namespace zv::spl
