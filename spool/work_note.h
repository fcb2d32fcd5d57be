// The note of a job's work files: which work files a running job has made
// and not yet deleted, so that the next job of the same user can erase what a
// killed job left without touching a live job's files.
//
// The note is a file of its own in the work folder ("DSJ" + four hexadecimal
// digits + ".tmp", owner-only, beginning with the work-file signature) that
// the job's process holds an exclusive flock on for as long as the job lives.
// Each work file made adds a line "+NAME INODE" after the file exists; each
// deletion adds "-NAME" before the file goes, so that a note never claims a
// file that another job may since have made under the same name. A note
// whose lock can be taken belongs to a process that has ended.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace zv::spl {

class WorkFileNote {
 public:
  WorkFileNote() = default;
  // Closes the note, removing it when every file it lists is gone (else the
  // next job erases them).
  ~WorkFileNote();
  WorkFileNote(const WorkFileNote&) = delete;
  WorkFileNote& operator=(const WorkFileNote&) = delete;

  // Makes the note in the work folder (a Windows path); false when it cannot
  // (the job then runs without one).
  bool Open(const std::string& workFolder);
  // A work file made (by name, no folder), and one about to be deleted.
  void Made(const std::string& name);
  void Gone(const std::string& name);

 private:
  void Append(const std::string& line);
  std::mutex mutex_;
  int fd_ = -1;
  std::string hostPath_;
  std::string hostFolder_;
  std::map<std::string, uint64_t> live_;
};

// Erases the work files that the notes of ended processes in the work folder
// still list (regular files of this user, the same file as noted, never
// through a link), then those notes. Notes held by a live process, and files
// no note lists, are left alone.
void EraseDeadJobsWorkFiles(const std::string& workFolder);

// True for a work-file name ("DSP" + one to four hexadecimal digits + ".tmp")
// and a note's name ("DSJ" ...).
bool WorkFileName(const std::string& name, char kind = 'P');

}  // namespace zv::spl
