// The notes of jobs' work files: at a job's start, what the notes of ended
// processes still list is erased, and nothing else: not a live job's files,
// not a file made again under a noted name, not what a link leads to, not a
// file no note lists, and nothing while the debug switch keeps files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "spool/entry_points.h"
#include "spool/store_values.h"
#include "spool/tests/spool_fixture.h"
#include "spool/work_note.h"
#include "spool/zvspool.h"

namespace zv::spl::test::work_notes {
namespace {

namespace fs = std::filesystem;

fs::path Host(const std::string& win) { return zv::MapPath(std::string_view(win)); }

void MakeWorkFile(const fs::path& p) {
  std::ofstream(p, std::ios::binary) << std::string(kSignature, kSignatureSize) << "page";
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names in a folder, links included, sorted.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string NoteIn(const fs::path& dir, const std::vector<std::string>& besides = {}) {
  for (const std::string& n : Names(dir))
    if (WorkFileName(n, 'J') && std::find(besides.begin(), besides.end(), n) == besides.end()) return n;
  return {};
}

TEST(WorkFileNotes, ADeadJobsNotedFilesGoAndNothingElse) {
  Machine m;
  const std::string folder = "C:\\NoteTest";
  const fs::path dir = Host(folder);
  fs::create_directories(dir);
  const fs::path outside = dir.parent_path() / "outside.txt";
  { std::ofstream(outside) << "not a work file"; }
  std::string deadNote;
  {
    // A job whose process ends with files it made still listed.
    WorkFileNote dead;
    ASSERT_TRUE(dead.Open(folder));
    deadNote = NoteIn(dir);
    for (const char* n : {"DSP1.tmp", "DSP2.tmp", "DSP3.tmp", "DSPA1.tmp"}) {
      MakeWorkFile(dir / n);
      dead.Made(n);
    }
    // Noted as going (the process died before it deleted it): no longer claimed.
    dead.Gone("DSP2.tmp");
    // Deleted by its job and made again under the same name by another one
    // (the new file made before the old one goes, so the two differ).
    MakeWorkFile(dir / "other");
    fs::rename(dir / "other", dir / "DSP3.tmp");
    // A link in the place of a work file.
    fs::create_symlink(outside, dir / "DSP5.tmp");
    dead.Made("DSP5.tmp");
  }
  ASSERT_FALSE(deadNote.empty());
  // A file no note lists, and one whose line the kill cut short.
  MakeWorkFile(dir / "DSP6.tmp");
  MakeWorkFile(dir / "DSP7.tmp");
  struct stat st;
  ASSERT_EQ(0, ::stat((dir / "DSP7.tmp").c_str(), &st));
  { std::ofstream(dir / deadNote, std::ios::app) << "+DSP7.tmp " << st.st_ino; }
  // A note that is not one (no signature) naming a file, and one whose job
  // died as it made it (a part of the signature).
  MakeWorkFile(dir / "DSP8.tmp");
  ASSERT_EQ(0, ::stat((dir / "DSP8.tmp").c_str(), &st));
  { std::ofstream(dir / "DSJ1.tmp") << "not a note\n+DSP8.tmp " << st.st_ino << "\n"; }
  { std::ofstream(dir / "DSJ2.tmp") << std::string(kSignature, 5); }
  // A live job's note and file.
  auto live = std::make_unique<WorkFileNote>();
  ASSERT_TRUE(live->Open(folder));
  const std::string liveNote = NoteIn(dir, {deadNote, "DSJ1.tmp", "DSJ2.tmp"});
  MakeWorkFile(dir / "DSP9.tmp");
  live->Made("DSP9.tmp");

  EraseDeadJobsWorkFiles(folder);
  std::vector<std::string> expected = {"DSJ1.tmp", "DSP2.tmp", "DSP3.tmp", "DSP5.tmp", "DSP6.tmp",
                                       "DSP7.tmp", "DSP8.tmp", "DSP9.tmp", liveNote};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir), expected);
  EXPECT_EQ(Slurp(outside), "not a work file");
  EXPECT_TRUE(fs::is_symlink(dir / "DSP5.tmp"));

  // Once its process has ended, the live job's file goes too.
  live.reset();
  EraseDeadJobsWorkFiles(folder);
  expected.erase(std::find(expected.begin(), expected.end(), "DSP9.tmp"));
  expected.erase(std::find(expected.begin(), expected.end(), liveNote));
  EXPECT_EQ(Names(dir), expected);
}

// A dead job's files wait while the debug switch keeps every work file, as
// the daily erasing does, and go at the next job's start without it.
TEST(WorkFileNotes, KeepFilesKeepsADeadJobsFilesToo) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  const std::string folder = FindJob(job)->workFolder;
  SplClose(job);
  {
    WorkFileNote dead;
    ASSERT_TRUE(dead.Open(folder));
    MakeWorkFile(Host(folder) / "DSP1.tmp");
    dead.Made("DSP1.tmp");
  }
  ASSERT_TRUE(StoreWriteDword(kDebugKey, "ZVCLUE", 2));
  job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  SplClose(job);
  EXPECT_TRUE(fs::exists(Host(folder) / "DSP1.tmp"));
  ASSERT_TRUE(StoreWriteDword(kDebugKey, "ZVCLUE", 0));
  job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  SplClose(job);
  EXPECT_FALSE(fs::exists(Host(folder) / "DSP1.tmp"));
  EXPECT_TRUE(WorkFilesIn(folder).empty());
}

}  // namespace
}  // namespace zv::spl::test::work_notes
