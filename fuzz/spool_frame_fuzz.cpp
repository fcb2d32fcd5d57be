// The RKP frame writer and the job-information block over arbitrary texts
// and values: the input is split at NUL bytes into the frame's texts (and the
// bytes after the first 16 give its values). Whatever the texts, the header
// and trailer written must pass the frame's rules: no job-language line over
// 255 characters, no stray quote, no control byte; and the capture reader must
// find one job with its trailer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "render/spoolstream/job_settings.h"
#include "spool/job_info_block.h"
#include "spool/rkp_check.h"
#include "spool/rkp_frame.h"

using namespace zv::spl;
namespace jsr = zv::spoolstream::jsr;

namespace {
BOOL ToString(HANDLE user, LPVOID bytes, DWORD length, LPDWORD written) {
  static_cast<std::string*>(static_cast<void*>(user))->append(static_cast<const char*>(bytes), length);
  *written = length;
  return TRUE;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t v[16] = {};
  if (size) std::memcpy(v, data, size < 16 ? size : 16);
  std::vector<std::string> texts;
  std::string cur;
  for (size_t i = size < 16 ? size : 16; i < size; ++i) {
    if (data[i] == 0) {
      texts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  texts.push_back(cur);
  texts.resize(12);
  RkpFrame f;
  f.header.assign(jsr::kSize, 0);
  f.jobId = zv::le::get32(v, 0);
  f.flags = v[4] | kRkpStorageLine;
  f.caps5386 = (v[5] & 1 ? kCapBlankAfterValue : 0) | (v[5] & 2 ? kCapPreviewItem : 0);
  f.caps5390 = kCapSubmission | kCapJobControlLine;
  f.priority = v[6] & 1 ? zv::le::get32(v, 8) : 0;
  f.storageMode = v[7] & 3;
  f.biasMinutes = static_cast<int16_t>(zv::le::get16(v, 12));
  f.localSubmitted = SYSTEMTIME{static_cast<WORD>(zv::le::get16(v, 14)), static_cast<WORD>(v[5] % 13), 0, 1, 2, 3, 4, 5};
  f.printerName = texts[0];
  f.machineName = texts[1];
  f.userName = texts[2];
  f.documentName = texts[3];
  f.driverName = texts[4];
  f.osText = texts[5];
  f.comment = texts[6];
  // The fixed fields up to their full width, unterminated when the text fills them.
  std::memcpy(f.password, texts[7].data(), std::min(texts[7].size(), sizeof f.password));
  std::memcpy(f.userId, texts[8].data(), std::min(texts[8].size(), sizeof f.userId));
  std::memcpy(f.jobName, texts[9].data(), std::min(texts[9].size(), sizeof f.jobName));
  f.totalPages = 1;

  std::string out;
  OutputStreamOptions o{0, nullptr, &ToString, nullptr};
  OutputStream* s = nullptr;
  if (OutputStreamCreate(&o, &s) != kOutputStreamOk) return 0;
  s->callbackUser = &out;
  f.stream = s;
  SplWriteJobFrame(f, true);
  SplWriteJobFrame(f, false);
  OutputStreamClose(s);
  RkpCaptureReport r = ReadRkpCapture(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
  if (!r.problems.empty() || r.jobs != 1) std::abort();
  // Every escaped value stays within its bounds, whatever it was.
  for (const std::string& t : texts)
    if (RkpEscape(t).size() > 255) std::abort();
  JobInfoExtra x;
  x.formFile = texts[10];
  auto block = BuildJobInfoBlock(f, x);
  if (block[8 + 259] != 0 || block[1568 + 127] != 0) std::abort();
  // The capture reader over the raw input as well.
  if (size) ReadRkpCapture(std::span<const uint8_t>(data, size));
  return 0;
}
