// Settings work files: the signature, then one JobSettingsRecord. The
// confidential password, user id and job name are zeroed in every copy that
// goes to disk (the job header takes them from memory).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv::spl {

struct SplJob;

// Writes a new settings file; *path gets its full path. False (and the job
// marked failed) when the file cannot be made or written.
bool WriteSettingsFile(SplJob& job, std::span<const uint8_t> record, std::string* path);
// Zeroes the confidential texts of a settings record.
void ZeroSecrets(std::span<uint8_t> record);
// Reads the record of a settings file of the job's folder (by name).
bool ReadSettingsFile(const SplJob& job, const std::string& name, std::vector<uint8_t>* record);

}  // namespace zv::spl
