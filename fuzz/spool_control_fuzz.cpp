// The control-file walkers over arbitrary bytes: the opcode walk, the section
// scan, the validation and deletion passes, and the document-end reordering
// (booklet flush, manual-duplex sequence, reverse order) reading a group file
// that holds the bytes. Every pass must end with a result, never read past
// the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "spool/control.h"
#include "spool/control_walk.h"
#include "spool/entry_points.h"
#include "spool/job.h"
#include "spool/tests/spool_fixture.h"
#include "platform/base/files.h"

using namespace zv::spl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> ops(data, size);
  std::vector<ControlOp> list;
  std::string err;
  size_t at = 0;
  ParseControl(ops, &list, &err, &at);
  std::vector<ControlSection> sections;
  ScanSections(ops, &sections, &err);

  static test::Machine* machine = new test::Machine();
  void* handle = SplStartDoc(machine->printer, machine->jobId);
  if (!handle) return 0;
  auto job = FindJob(handle);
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
  job.reset();
  SplClose(handle);
  return 0;
}
