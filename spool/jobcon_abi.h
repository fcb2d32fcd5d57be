// The calls of the job-control module (bound by ordinals 1 to 5) and the
// layout of the job-information block handed to it with every page. Shared
// by the spooler hook and the job-control stand-in; header only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/output_stream.h"
#include "platform/base/types.h"

namespace zv::spl::jobcon {

// 1 begin: section settings (7,420 bytes), printer stream, 0, 0 -> handle (0 = failure).
using BeginFn = uint64_t (*)(const void* settings, OutputStream* stream, int, int);
// 2 end -> non-zero = success (the hook does not read it; the arranger's
// preview does).
using EndFn = BOOL (*)(uint64_t handle);
// 3: bound, never called.
using BoundFn = void (*)();
// 4 page: handle, full path of the page file (null for a blank page), delete
// flag (1 = the file is not needed again), job-information block -> non-zero = success.
using PageFn = BOOL (*)(uint64_t handle, const char* pageFile, int deleteFlag, const void* jobInfo);
// 5 re-begin: handle, settings, stream, 0, 0, 256, 0 -> new handle (0: begin instead).
using ReBeginFn = uint64_t (*)(uint64_t handle, const void* settings, OutputStream* stream, int, int, int, int);

// The arranger's preview: begin gets a settings record with job flag 0x400
// (+2768) and no printer stream, and answers a context of at least
// kPreviewContextSize bytes into which the arranger writes, at kPreviewAlloc,
// the address of its bitmap callback and, at kPreviewUser, the value handed
// back to it. The end call asks the callback for the page's packed bitmap
// (40-byte header, colour table, rows bottom-up) and fills it.
using PreviewAllocFn = void* (*)(uint32_t size, void* user);
constexpr size_t kPreviewContextSize = 7808;
constexpr size_t kPreviewAlloc = 7792;
constexpr size_t kPreviewUser = 7800;
constexpr uint32_t kPreviewJobFlag = 0x400;

// The job-information block (little-endian).
constexpr size_t kBlockSize = 2312;
constexpr size_t kJobId = 0;
constexpr size_t kFrameFlags = 4;
constexpr size_t kPrinterName = 8;
constexpr size_t kMachineName = 268;
constexpr size_t kUserName = 528;
constexpr size_t kDocumentName = 788;
constexpr size_t kDriverName = 1048;
constexpr size_t kPortName = 1308;
constexpr size_t kNameSize = 260;
constexpr size_t kOsText = 1568;
constexpr size_t kOsTextSize = 128;
constexpr size_t kComment = 1696;
constexpr size_t kPriority = 1956;
constexpr size_t kJobInfoFound = 1960;
constexpr size_t kSubmitted = 1964;  // local SYSTEMTIME, 16 bytes
constexpr size_t kBias = 1980;
constexpr size_t kTotalPages = 1984;
constexpr size_t kSideCounter = 1988;
constexpr size_t kStorageMode = 1992;
constexpr size_t kPassword = 1996;   // 8
constexpr size_t kUserId = 2004;     // 16
constexpr size_t kJobName = 2020;    // 16
constexpr size_t kZero2036 = 2036;
constexpr size_t kTurnValue = 2040;
constexpr size_t kZero2044 = 2044;
constexpr size_t kPagesEnded = 2048;
constexpr size_t kFormFile = 2052;   // 260

}  // namespace zv::spl::jobcon
