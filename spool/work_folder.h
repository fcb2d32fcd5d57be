// The job's work folder: the user's own temporary folder first (and its
// per-session sub-folder, made owner-only); another candidate only when that
// one is unusable, and never a folder other accounts can write. The daily
// erase of stale work files touches only this user's files with the
// work-file signature.
#pragma once

#include <string>

namespace zv::spl {

struct SplJob;
class StoreReading;

// Chooses the work folder (with the session sub-folder) from the temporary
// folder, the job's settings "TempFilePath" and "TempFilePathUser" (read by
// the caller with its other settings) and the Windows folder; false when none
// is usable.
bool SplSetUpWorkFolder(SplJob& job, const StoreReading& settings);
// A folder that exists, is no link, and that no other account can write.
bool SafeFolder(const std::string& windowsPath);
void SplEraseStaleWorkFiles(SplJob& job);
// At the document start, unless the job keeps its files: erases the work
// files of this user's jobs whose process ended (see spool/work_note.h) and
// starts the job's own note of its work files; then the daily erase.
void SplStartWorkFiles(SplJob& job);
// The "LastEraseTime" rule at the document start.
void SplDailyErase(SplJob& job);

}  // namespace zv::spl
