// The pool of received jobs, in arrival order, with a copy of the printer's
// DEVMODE and the two print values; the document keeps one for the jobs of
// the store, and each print builds another. It answers the print path's
// questions about sheets, duplex grouping, cell offsets of N-up sheets, the
// user and machine names and the device property value.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/job_data.h"
#include "arrange/engine/ui_abi.h"
#include "platform/base/types.h"

namespace zv::arr {

// A job-language comment as the hook's ZVSetRKPComment takes it.
using RkpComment = std::array<uint8_t, 36>;
using SendRkpCommentFn = BOOL (*)(void* hook, const void* comment);

// The gap between the cells of an N-up sheet, in device units.
constexpr int32_t kCellGap = 118;

// A cell's size and the gap after it: the offset of the next cell. A size
// near the type's end (a damaged sheet record's) stops at the end instead
// of wrapping.
constexpr int32_t CellStep(int32_t size) {
  return size > INT32_MAX - kCellGap ? INT32_MAX : size + kCellGap;
}

class CPooledJob {
 public:
  CPooledJob() = default;
  virtual ~CPooledJob();
  CPooledJob(const CPooledJob&) = delete;
  CPooledJob& operator=(const CPooledJob&) = delete;

  // A job made from the settings and names, linked at the end: its row number
  // is the serial counter before, its pool index the serial counter after the
  // addition. The pool index; 0 when an argument is missing, -1 when the job
  // cannot be made.
  int AddJob(const JobSettings* s, const JobFileNames* names);
  void DeleteJobByRow(uint32_t row);
  CJobData* FindJobByIndex(uint32_t index) const;
  CJobData* FindJobByRow(uint32_t row) const;
  int GetJobCount() const { return jobCount_; }
  CJobData* GetFirstJob() const { return first_; }
  CJobData* GetPrevJob(const CJobData* job) const;

  // The offset of a page's cell on its N-up sheet: (0 or w + 118, 0 or h + 118).
  static std::pair<int32_t, int32_t> GetCellOffset(int32_t w, int32_t h, uint32_t pagesPerSheet, uint32_t order,
                                                   uint32_t position, bool turn, bool mirror);
  // Option byte 1 on every duplex page; every other page gets option byte 0
  // and a duplex tag that differs from its neighbouring sheets' duplex values.
  bool MarkDuplexPages(CCombinedJob* combined) const;
  // Pages the spooler prints: every page but the blank backs inserted by print
  // preparation (a duplex page with flags 0x1 and 0x1000).
  static uint16_t CountSpoolerPages(const CJobData* job);
  // Sends every comment in order; false at the first failure (later ones are
  // not sent) or when an argument is missing.
  static bool SendRKPComments(void* hook, const std::vector<RkpComment>* comments, SendRkpCommentFn send);
  static bool NeedsSheetTurn(const CJobData* job, int32_t pagesBefore, int32_t prevPaper, int32_t prevOrientation);
  bool AnySheetTurn() const;
  // The record's word 0 := the table's value for the record's paper code.
  static bool ApplyPaperOrientation(HGLOBAL table, uint8_t* record);
  // The process's account name (23 UTF-16 units at most) and the host name
  // (15) into a DEVMODE's name fields; false, nothing written, when either
  // cannot be read or the DEVMODE is missing.
  static bool StampUserAndMachine(uint8_t* devmode);
  // The u32 at byte 31 of the printer data value "ZVDeviceProperty" (less
  // than 954 bytes); 0 on any failure.
  static uint32_t GetDevicePropertyValue(HANDLE printer);

  std::array<uint8_t, ui::kDevmodeSize>& Devmode() { return devmode_; }
  uint16_t printValueA = 0;
  uint16_t printValueB = 0;

 private:
  int jobCount_ = 0;
  int serial_ = 0;
  CJobData* first_ = nullptr;
  std::array<uint8_t, ui::kDevmodeSize> devmode_{};
};

}  // namespace zv::arr
