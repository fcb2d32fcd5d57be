// The job's work files: "DSP" + four hexadecimal digits + ".tmp" in the job's
// work folder, created new (never opened over an existing file) and owner-only
// (0600). Every work file but the page file begins with the 16-byte signature.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace zv::spl {

struct SplJob;

// Creates a new work file; *path gets its full path. The signature is
// written first when asked. INVALID_HANDLE_VALUE after 10 failed attempts.
HANDLE SplCreateWorkFile(SplJob& job, std::string* path, const char* prefix, bool withSignature);
// Opens a work file of the job's folder by its name (no folder) for reading,
// positioned after the signature; checks the signature.
HANDLE SplOpenWorkFile(const SplJob& job, const std::string& name);
// The whole file (at most `limit` bytes), or nothing.
std::optional<std::vector<uint8_t>> ReadWorkFile(const std::string& path, size_t limit = 64u << 20);
// The first n bytes of a work file of the job's folder (by name), or nothing
// when it is shorter or lacks the signature.
std::optional<std::vector<uint8_t>> ReadWorkFileHead(const SplJob& job, const std::string& name, size_t n);
bool WriteAll(HANDLE h, const void* bytes, size_t length);
// Deletes a work file unless the job keeps its files; a name without folder
// is taken in the job's work folder. Names with folder parts other than the
// work folder's are refused.
void DeleteWorkFile(const SplJob& job, const std::string& nameOrPath);
std::string FullWorkPath(const SplJob& job, const std::string& name);
std::string BaseName(const std::string& path);
// True for a name a work file can have (no folder parts, no "..").
bool PlainWorkName(const std::string& name);

}  // namespace zv::spl
