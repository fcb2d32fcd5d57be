// The control-file walkers over arbitrary bytes: the opcode walk, the section
// scan, the validation and deletion passes, and the document-end reordering
// (booklet flush, manual-duplex sequence, reverse order) reading a group file
// that holds the bytes. Every pass must end with a result, never read past
// the bytes.
//
// The walkers use a started job's work folder, flags and counters only, and
// starting a job (the spooler's records, the settings store's values, the
// work folder's checks) cost most of a run: one job is started for the
// process, and each input gets the job's values as they were after the start
// and control files of its own, closed and deleted (with the files they list,
// as the job's close does) after the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "spool/control.h"
#include "spool/control_walk.h"
#include "spool/entry_points.h"
#include "spool/job.h"
#include "spool/tests/spool_fixture.h"
#include "spool/work_files.h"
#include "platform/base/files.h"

using namespace zv::spl;

namespace {

struct StartedJob {
  void* handle = nullptr;
  std::shared_ptr<SplJob> job;
  uint32_t state = 0, state2 = 0;
  uint32_t groupSize = 0, groupPages = 0, blankPages = 0, totalPages = 0, firstPageStampFlag = 0;
  int32_t groups = 0, pagesEnded = 0;
};

StartedJob* Start() {
  static test::Machine* machine = new test::Machine();
  auto* s = new StartedJob;
  s->handle = SplStartDoc(machine->printer, machine->jobId);
  if (!s->handle) return s;
  s->job = FindJob(s->handle);
  SplJob& j = *s->job;
  s->state = j.state;
  s->state2 = j.state2;
  s->groupSize = j.groupSize;
  s->groupPages = j.groupPages;
  s->blankPages = j.blankPages;
  s->totalPages = j.totalPages;
  s->firstPageStampFlag = j.firstPageStampFlag;
  s->groups = j.groups;
  s->pagesEnded = j.pagesEnded;
  return s;
}

// The job's values as they were after its start.
void PutBack(const StartedJob& s) {
  SplJob& j = *s.job;
  j.state = s.state;
  j.state2 = s.state2;
  j.groupSize = s.groupSize;
  j.groupPages = s.groupPages;
  j.blankPages = s.blankPages;
  j.totalPages = s.totalPages;
  j.firstPageStampFlag = s.firstPageStampFlag;
  j.groups = s.groups;
  j.pagesEnded = s.pagesEnded;
}

// As the job's close does: the files a control file lists, then the file.
void CloseControl(SplJob& job, ControlFile& f, bool group) {
  SplDeleteListedFiles(job, test::ControlOps(job, group));
  if (f.open()) CloseHandle(f.handle);
  f.handle = INVALID_HANDLE_VALUE;
  if (!f.path.empty()) DeleteWorkFile(job, f.path);
  f.path.clear();
  f.length = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> ops(data, size);
  std::vector<ControlOp> list;
  std::string err;
  size_t at = 0;
  ParseControl(ops, &list, &err, &at);
  std::vector<ControlSection> sections;
  ScanSections(ops, &sections, &err);

  static StartedJob* started = Start();
  if (!started->job) return 0;
  PutBack(*started);
  SplJob* job = started->job.get();
  const uint8_t mode = size ? data[0] : 0;
  job->Set(mode & 1 ? kBooklet : 0);
  job->Set(mode & 2 ? kManualDuplex : 0);
  job->Set(mode & 4 ? kReverseOrder : 0);
  job->Set(mode & 8 ? kBookletSubsets : 0);
  job->Set2(k2PageSinceFlush);
  job->groupSize = (mode >> 4) & 7;
  job->groupPages = static_cast<uint32_t>(list.size() % 13);
  if (CreateControlFiles(*job) && job->group.open()) {
    SplCheckControlFile(*job, ops);
    SplAppendControl(*job, data, size, kTargetGroup);
    if (job->Has(kManualDuplex))
      SplFinishManualDuplex(*job);
    else if (job->Has(kBooklet))
      SplFlushSheetGroup(*job);
    else
      SplWriteReverseOrder(*job);
    SplDeleteListedFiles(*job, ops);
  }
  CloseControl(*job, job->group, true);
  CloseControl(*job, job->control, false);
  return 0;
}
