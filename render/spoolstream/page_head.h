// The PageHead: the 968-byte head of every page work file of the spooler
// hook, also read by the job arranger and the job-control module. Named
// offsets; little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::spoolstream::pagehead {

constexpr size_t kSize = 968;
constexpr char kSignature[16] = {'Z', 'A', 'V', 'R', 'O', 'P', 'r', 'i', 'n', 't', 'D', 'r', 'i', 'v', 'e', 'r'};
constexpr size_t kSignatureSize = 16;
constexpr size_t kStampFlag = 16;          // u32, 1 = the page carries the stamp
constexpr size_t kStampRecord = 20;        // 904 bytes
constexpr size_t kStampRecordSize = 904;
constexpr size_t kStampImagePath = 220;    // UTF-16, inside the stamp record (record offset 200)
constexpr size_t kSettingsFile = 924;      // char[32], file name without folder
constexpr size_t kSettingsFileSize = 32;
constexpr size_t kPageNumber = 956;        // i32
constexpr size_t kWord960 = 960;           // i16 copy of settings record offset 2868
constexpr size_t kZero962 = 962;
constexpr size_t kFlags = 964;             // u32: bit 0 orientation-only section
constexpr uint32_t kFlagOrientationOnly = 0x1;

}  // namespace zv::spoolstream::pagehead
