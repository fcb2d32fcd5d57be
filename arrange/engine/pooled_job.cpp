/*
 * Owns a singly linked list of jobs and answers questions about jobs, pages and printer data.
 * AddJob appends and numbers a job, the finders walk the list from its head, and DeleteJobByRow or
 * the destructor frees what was added. AnySheetTurn carries state from job to job through the list
 * and leaves the decision for each one to NeedsSheetTurn. The remaining methods work on what the
 * caller passes in.
 */
#include "arrange/engine/pooled_job.h"

#include <cstring>
#include <new>

#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/sync/sync.h"
#include "render/spoolstream/job_settings.h"

namespace zv::arr {

namespace {

// A name cut to at most `units` UTF-16 units, never inside a surrogate pair.
std::u16string CutName(std::u16string s, size_t units) {
  if (s.size() <= units) return s;
  size_t n = units;
  // A high surrogate as the last kept unit would lose its partner, so it goes too: a cut to 23
  // units then leaves 22.
  if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  s.resize(n);
  return s;
}

void PutName(uint8_t* devmode, size_t off, size_t chars, const std::u16string& name) {
  std::memset(devmode + off, 0, 2 * chars);
  // Stops one unit short of the field, so the zeros set above always leave a terminator.
  for (size_t i = 0; i < name.size() && i + 1 < chars; ++i) le::put16(devmode, off + 2 * i, name[i]);
}

constexpr size_t kDevicePropertyLimit = 953;
constexpr size_t kDevicePropertyValue = 31;

}  // namespace

CPooledJob::~CPooledJob() {
  while (first_) {
    // The successor is fetched first because the job is gone after the delete.
    CJobData* next = CJobData::NextJob(first_);
    delete first_;
    first_ = next;
  }
}

int CPooledJob::AddJob(const JobSettings* s, const JobFileNames* names) {
  // Zero reports missing input and -1 a failed allocation; otherwise the new job's pool index is
  // returned.
  if (!s || !names) return 0;
  CJobData* job = new (std::nothrow) CJobData(s, names);
  if (!job) return -1;
  // The row is the serial before the increment and the pool index the one after it: with serial_
  // at 4 the job gets row 4 and index 5. DeleteJobByRow lowers jobCount_ but not serial_, so a
  // deletion does not free a number for reuse.
  job->SetRowNumber(static_cast<uint32_t>(serial_));
  if (!first_) {
    first_ = job;
  } else {
    CJobData* last = first_;
    while (last->GetNext()) last = CJobData::NextJob(last);
    last->SetNext(job);
  }
  ++jobCount_;
  ++serial_;
  job->SetPoolIndex(static_cast<uint32_t>(serial_));
  return serial_;
}

void CPooledJob::DeleteJobByRow(uint32_t row) {
  CJobData* before = nullptr;
  for (CJobData* j = first_; j; before = j, j = CJobData::NextJob(j)) {
    if (j->GetRowNumber() != row) continue;
    // The job is unlinked before it is freed; the first one in the list has no predecessor, so the
    // head moves instead.
    if (before)
      before->SetNext(j->GetNext());
    else
      first_ = CJobData::NextJob(j);
    delete j;
    --jobCount_;
    return;
  }
}

CJobData* CPooledJob::FindJobByIndex(uint32_t index) const {
  for (CJobData* j = first_; j; j = CJobData::NextJob(j))
    if (j->GetPoolIndex() == index) return j;
  return nullptr;
}

CJobData* CPooledJob::FindJobByRow(uint32_t row) const {
  for (CJobData* j = first_; j; j = CJobData::NextJob(j))
    if (j->GetRowNumber() == row) return j;
  return nullptr;
}

CJobData* CPooledJob::GetPrevJob(const CJobData* job) const {
  // Stopping at the last job means that a null argument matches nothing; the first job and a job
  // not in the list also give null.
  for (CJobData* j = first_; j && j->GetNext(); j = CJobData::NextJob(j))
    if (j->GetNext() == job) return j;
  return nullptr;
}

std::pair<int32_t, int32_t> CPooledJob::GetCellOffset(int32_t w, int32_t h, uint32_t pagesPerSheet, uint32_t order,
                                                      uint32_t position, bool turn, bool mirror) {
  const int32_t W = CellStep(w), H = CellStep(h);
  if (pagesPerSheet == 2) {
    const bool firstCell = mirror ? position == 2 : position == 1;
    // Order 5 swaps the two cells and mirror swaps them again. Position 1 with order 5 and no
    // mirror lands at (0, H).
    const bool top = order == 5 ? !firstCell : firstCell;
    return {0, top ? 0 : H};
  }
  if (pagesPerSheet != 4 || order > 3 || position < 1 || position > 4) return {0, 0};
  // Cells as (x is W, y is H) per order and position.
  static constexpr bool kCells[2][4][4][2] = {
      {{{0, 0}, {1, 0}, {0, 1}, {1, 1}},
       {{1, 0}, {0, 0}, {1, 1}, {0, 1}},
       {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
       {{1, 0}, {1, 1}, {0, 0}, {0, 1}}},
      {{{0, 1}, {0, 0}, {1, 1}, {1, 0}},
       {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
       {{0, 1}, {1, 1}, {0, 0}, {1, 0}},
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
  };
  const bool* cell = kCells[turn ? 1 : 0][order][position - 1];
  // Mirror flips both axes. Order 0, position 2 without a turn is cell {1, 0}, so (W, 0); mirrored
  // it becomes (0, H).
  const bool x = cell[0] != mirror, y = cell[1] != mirror;
  return {x ? W : 0, y ? H : 0};
}

bool CPooledJob::MarkDuplexPages(CCombinedJob* combined) const {
  if (!combined) return false;
  for (CPageData* p = combined->GetFirstPage(); p; p = combined->GetNextPage(p)) {
    if (p->IsDuplex()) {
      p->SetOptionByte(1);
      continue;
    }
    p->SetOptionByte(0);
    const CPageData* before = combined->GetPrevSheetLastPage(p);
    const CPageData* after = combined->GetNextSheetFirstPage(p);
    // A missing neighbour counts as 0 and blocks no tag. At most two of the three tags are taken,
    // so one is always free: neighbours with 1 and 2 give 3. Pages go in order, so a later page
    // sees the tag set here.
    const uint32_t a = before ? before->GetDuplex() : 0, b = after ? after->GetDuplex() : 0;
    for (uint32_t tag = 1; tag <= 3; ++tag)
      if (tag != a && tag != b) {
        p->SetDuplex(tag);
        break;
      }
  }
  return true;
}

uint16_t CPooledJob::CountSpoolerPages(const CJobData* job) {
  if (!job) return 0;
  uint16_t n = 0;
  for (const CPageData* p = job->GetFirstPage(); p; p = CJobData::Next(p)) {
    // A back page is left out of the count only if it is duplex and has both flags set; one flag
    // alone is not enough.
    const bool insertedBack = p->IsDuplex() && (p->GetPageFlags() & (kPageLinked | kPageInsertedBack)) ==
                                                   (kPageLinked | kPageInsertedBack);
    if (!insertedBack) ++n;
  }
  return n;
}

bool CPooledJob::SendRKPComments(void* hook, const std::vector<RkpComment>* comments, SendRkpCommentFn send) {
  if (!hook || !comments || !send) return false;
  // Stops at the first refusal, with the earlier comments already sent. An empty list succeeds.
  for (const RkpComment& c : *comments)
    if (!send(hook, c.data())) return false;
  return true;
}

bool CPooledJob::NeedsSheetTurn(const CJobData* job, int32_t pagesBefore, int32_t prevPaper,
                                int32_t prevOrientation) {
  if (!job) return false;
  const uint32_t paper = job->GetPaperSize();
  if ((paper != 8 && paper != 12) || job->GetExtraValue1() != 0) return false;
  const int32_t r = pagesBefore % 2;
  // With orientation 2 an even number of pages before the job is enough; after an odd number the
  // previous job must have orientation 2 as well. Other orientations need an odd number, a
  // previous orientation 2 and the same paper.
  if (job->GetOrientation() == 2) return r == 0 || (r == 1 && prevOrientation == 2);
  return prevOrientation == 2 && r == 1 && prevPaper == static_cast<int32_t>(paper);
}

bool CPooledJob::AnySheetTurn() const {
  if (!first_) return false;
  int32_t prevPaper = -1, prevOrientation = static_cast<int32_t>(first_->GetOrientation()), before = 0;
  for (const CJobData* j = first_; j; j = CJobData::NextJob(j)) {
    const bool duplex = j->GetDuplex() >= 1 && j->GetDuplex() <= 3;
    const int32_t paper = static_cast<int32_t>(j->GetPaperSize());
    // The running page count spans consecutive duplex jobs on one paper. If the first job has
    // another orientation, a following job with orientation 2 on paper 8 needs a turn after 4
    // pages but not after 3.
    if (!duplex || paper != prevPaper) before = 0;
    if (NeedsSheetTurn(j, before, prevPaper, prevOrientation)) return true;
    if (duplex) before += static_cast<int32_t>(j->GetPageCount());
    prevPaper = paper;
    prevOrientation = static_cast<int32_t>(j->GetOrientation());
  }
  return false;
}

bool CPooledJob::ApplyPaperOrientation(HGLOBAL table, uint8_t* record) {
  if (!table || !record) return false;
  const uint8_t* t = static_cast<const uint8_t*>(table);
  const SIZE_T size = GlobalSize(table);
  if (size < 4) return false;
  const uint16_t count = le::get16(t, 0), paper = le::get16(record, spoolstream::jsr::kPaperCode);
  // Entries of 8 bytes follow a 4-byte head, with the paper code first and the value to copy 2
  // bytes later. The memory block's size bounds the loop as well, so a count that is too large
  // cannot lead past it.
  for (size_t i = 0; i < count && 4 + 8 * i + 8 <= size; ++i) {
    if (le::get16(t, 4 + 8 * i) != paper) continue;
    le::put16(record, 0, le::get16(t, 6 + 8 * i));
    return true;
  }
  return false;
}

bool CPooledJob::StampUserAndMachine(uint8_t* devmode) {
  if (!devmode) return false;
  char user[UNLEN + 1] = {}, host[256] = {};
  DWORD userSize = sizeof user, hostSize = sizeof host;
  // Both names are fetched before anything is stored, so a failure leaves the devmode unchanged.
  if (!GetUserNameA(user, &userSize) || !GetComputerNameA(host, &hostSize)) return false;
  PutName(devmode, ui::kDevmodeUserName, 24, CutName(MbToU16(user), 23));
  PutName(devmode, ui::kDevmodeComputerName, 16, CutName(MbToU16(host), 15));
  return true;
}

uint32_t CPooledJob::GetDevicePropertyValue(HANDLE printer) {
  if (!printer) return 0;
  std::u16string name = u"ZVDeviceProperty";
  DWORD type = 0, needed = 0;
  // This call passes no buffer and only asks for the size, so ERROR_MORE_DATA is the expected
  // answer.
  if (GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA) return 0;
  if (needed > kDevicePropertyLimit) return 0;
  // Zeroed so that a value too short to reach the field reads as 0, the same result as a failure.
  uint8_t value[kDevicePropertyLimit] = {};
  if (GetPrinterDataW(printer, name.data(), &type, value, sizeof value, &needed) != ERROR_SUCCESS) return 0;
  return le::get32(value, kDevicePropertyValue);
}

}  // namespace zv::arr
