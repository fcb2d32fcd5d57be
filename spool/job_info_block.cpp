/*
 * Lays out the frame's values as one fixed-size, little-endian block for the job-control module.
 * The side counter, ended-page count and form file come from the extra values, the rest from the
 * frame.
 */
#include "spool/job_info_block.h"

#include <cstring>

#include "platform/base/endian.h"

namespace zv::spl {

namespace {
// Relies on the block being zero-filled: at most size - 1 bytes are copied, so the field's last
// byte stays zero as terminator. The size must be at least 1, or size - 1 wraps.
void PutText(uint8_t* b, size_t off, size_t size, std::string_view s) {
  const size_t n = std::min(s.size(), size - 1);
  std::memcpy(b + off, s.data(), n);
}
}  // namespace

std::array<uint8_t, jobcon::kBlockSize> BuildJobInfoBlock(const RkpFrame& f, const JobInfoExtra& extra) {
  using namespace jobcon;
  std::array<uint8_t, kBlockSize> a{};
  uint8_t* b = a.data();
  le::put32(b, kJobId, f.jobId);
  le::put32(b, kFrameFlags, f.flags);
  PutText(b, kPrinterName, kNameSize, f.printerName);
  PutText(b, kMachineName, kNameSize, f.machineName);
  PutText(b, kUserName, kNameSize, f.userName);
  PutText(b, kDocumentName, kNameSize, f.documentName);
  PutText(b, kDriverName, kNameSize, f.driverName);
  PutText(b, kPortName, kNameSize, f.portName);
  PutText(b, kOsText, kOsTextSize, f.osText);
  PutText(b, kComment, kNameSize, f.comment);
  le::put32(b, kPriority, f.priority);
  le::put32(b, kJobInfoFound, f.jobInfoFound);
  const SYSTEMTIME& t = f.localSubmitted;
  // The order is that of SYSTEMTIME, with the day of the week before the day.
  const uint16_t words[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  for (int i = 0; i < 8; ++i) le::put16(b, kSubmitted + 2 * i, words[i]);
  le::put32(b, kBias, static_cast<uint32_t>(f.biasMinutes));
  le::put32(b, kTotalPages, f.totalPages);
  le::put32(b, kSideCounter, static_cast<uint32_t>(extra.sideCounter));
  le::put32(b, kStorageMode, f.storageMode);
  // These three fields are copied at full width, with no terminator added.
  std::memcpy(b + kPassword, f.password, 8);
  std::memcpy(b + kUserId, f.userId, 16);
  std::memcpy(b + kJobName, f.jobName, 16);
  le::put32(b, kTurnValue, f.turnValue);
  le::put32(b, kPagesEnded, extra.pagesEnded);
  PutText(b, kFormFile, kNameSize, extra.formFile);
  return a;
}

}  // namespace zv::spl
