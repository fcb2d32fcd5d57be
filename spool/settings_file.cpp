/*
 * Stores a job's settings record in a work file and reads it back. Writing works on a copy, so the
 * caller's record keeps its confidential texts, while a record read back has zeros in their place.
 */
#include "spool/settings_file.h"

#include <cstring>
#include <vector>

#include "platform/base/files.h"
#include "spool/job.h"
#include "spool/work_files.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;

void ZeroSecrets(std::span<uint8_t> record) {
  jsr::Editor e(record);
  e.Zero(jsr::kConfidentialPassword, 8);
  e.Zero(jsr::kConfidentialUserId, 16);
  e.Zero(jsr::kConfidentialJobName, 16);
}

bool WriteSettingsFile(SplJob& job, std::span<const uint8_t> record, std::string* path) {
  std::vector<uint8_t> copy(record.begin(), record.end());
  // Brings the copy to the full record size before ZeroSecrets edits it at fixed offsets;
  // ReadSettingsFile rejects a shorter record.
  copy.resize(jsr::kSize, 0);
  ZeroSecrets(copy);
  HANDLE h = SplCreateWorkFile(job, path, "DSP", true);
  if (h == INVALID_HANDLE_VALUE) {
    job.Set(kFailed);
    return false;
  }
  bool ok = WriteAll(h, copy.data(), copy.size());
  CloseHandle(h);
  if (!ok) {
    DeleteFileA(path->c_str());
    // The caller must not be left with the name of a deleted file.
    path->clear();
    job.Set(kFailed);
    return false;
  }
  return true;
}

bool ReadSettingsFile(const SplJob& job, const std::string& name, std::vector<uint8_t>* record) {
  if (!PlainWorkName(name)) return false;
  auto bytes = ReadWorkFile(FullWorkPath(job, name), kSignatureSize + jsr::kSize);
  if (!bytes || bytes->size() < kSignatureSize + jsr::kSize ||
      std::memcmp(bytes->data(), kSignature, kSignatureSize) != 0)
    return false;
  // Assigned only after all checks, so a failed read leaves *record as it was.
  record->assign(bytes->begin() + kSignatureSize, bytes->begin() + kSignatureSize + jsr::kSize);
  return true;
}

}  // namespace zv::spl
