/*
 * Plays a job's control list to the printer on a worker thread: page files go one by one to the
 * job-control module, which is given an output stream to write to. SplPlaybackThread copies the
 * job's frame values, sends the header frame, runs the Player's loop and sends the closing frame.
 * The loop reads the control file again when its published length grows and plays up to the last
 * complete record, loading section settings as entries name them. The stream's bytes pass through
 * GatedWrite, which waits for the output gate before it picks a target.
 */
#include "spool/playback.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common/cfgx.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/spool/spool.h"
#include "platform/sync/sync.h"
#include "spool/control.h"
#include "spool/control_walk.h"
#include "spool/form_upload.h"
#include "spool/job.h"
#include "spool/job_info.h"
#include "spool/job_info_block.h"
#include "spool/jobcon_abi.h"
#include "spool/notifier.h"
#include "spool/rkp_frame.h"
#include "spool/save_file.h"
#include "spool/settings_file.h"
#include "spool/work_files.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;
namespace ph = spoolstream::pagehead;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Writes of the printer stream: only while the output gate is open (the
// caller inside a page, or the document ended), under the output lock.
struct SinkContext {
  SplJob* job;
  WorkerControl* control;
};

BOOL GatedWrite(HANDLE user, LPVOID bytes, DWORD length, LPDWORD written) {
  auto* c = static_cast<SinkContext*>(user);
  SplJob& job = *c->job;
  // Fails when a stop request or kWorkerIdleLimit ends the wait with the gate shut. If the gate is
  // open, the write goes on even after a stop request.
  if (!job.gate.WaitOpen(c->control->StopFlag(), kWorkerIdleLimit)) return FALSE;
  OutputLock* lock = job.outputLock;
  if (!lock) return FALSE;
  EnterCriticalSection(&lock->lock);
  BOOL ok;
  if (job.Has(kFileOutput)) {
    ok = SplWriteSaveFile(job, bytes, length);
    *written = ok ? length : 0;
  } else if (!lock->printing) {
    *written = length;
    // The bytes are dropped but reported as written in full, so the stream sees no short write and
    // playback goes on.
    ok = TRUE;
  } else {
    // The second job's printer needs both the flag and a handle; if either is absent the bytes go
    // to the job's own handle.
    HANDLE h = lock->useSecondJob && lock->secondJobPrinter ? lock->secondJobPrinter : job.outputHandle;
    ok = WritePrinter(h, bytes, length, written);
  }
  LeaveCriticalSection(&lock->lock);
  c->control->Progress();
  return ok;
}

// Compare results with kPlayOk: kPlayFailed is non-zero too, so a plain truth test would take it
// for success.
enum PlayResult { kPlayOpenFailed = 0, kPlayOk = 1, kPlayFailed = 2 };

// The state of one playback run, living on the worker's stack. The settings, their name and the
// open job-control handle belong together: whoever replaces the settings must also begin the
// section again, or the module goes on with the old ones.
struct Player {
  Player(SplJob& j, WorkerControl& c) : job(j), control(c) {}
  SplJob& job;
  WorkerControl& control;
  OutputStream* stream = nullptr;
  RkpFrame frame;
  int32_t sideCounter = 1;
  bool secondPass = false;
  std::string settingsName;                // in force (work-file name)
  std::vector<uint8_t> settings;           // in force
  std::vector<uint8_t> pageHead = std::vector<uint8_t>(ph::kSize, 0);
  HGLOBAL paperTable = nullptr;
  std::vector<uint8_t> ops;
  std::vector<ControlOp> list;
  size_t mark = 0;  // index into list after the last 253
  bool ended = false;

  jobcon::BeginFn begin() const { return reinterpret_cast<jobcon::BeginFn>(job.jobControlEntries[0]); }
  jobcon::EndFn end() const { return reinterpret_cast<jobcon::EndFn>(job.jobControlEntries[1]); }
  jobcon::PageFn page() const { return reinterpret_cast<jobcon::PageFn>(job.jobControlEntries[3]); }
  jobcon::ReBeginFn rebegin() const { return reinterpret_cast<jobcon::ReBeginFn>(job.jobControlEntries[4]); }
  bool Bound() const {
    for (void* e : job.jobControlEntries)
      if (!e) return false;
    return true;
  }

  // Returns a copy, so callers can work on it, and call into the module, without holding
  // job.mutex.
  std::vector<uint8_t> Current() {
    std::lock_guard<std::mutex> l(job.mutex);
    return job.sectionSettings;
  }
  bool ManualDuplex() const { return job.Has(kManualDuplex); }
  int16_t TurnMode() const { return job.duplexOrder[0]; }

  // The handle is zeroed in every case, so a second call does nothing and the error and end paths
  // may all call this.
  void EndHandle() {
    if (job.jobControlHandle && Bound()) end()(job.jobControlHandle);
    job.jobControlHandle = 0;
  }

  // Word 0 of the settings in force by the paper-orientation rule.
  void PaperOrientation(const std::vector<uint8_t>& current) {
    jsr::View c(current);
    // When a condition fails the word stays as the settings file gave it. A table that
    // TestPaperOriFlag leaves in paperTable stays with the player until the thread frees it at its
    // end.
    if (!(c.U8(5352) & 0x8) || !(c.U8(5396) & 0x1) || current.size() < jsr::kSize) return;
    if (!TestPaperOriFlag(current.data(), &paperTable)) return;
    uint16_t w = 1;
    const uint16_t back = c.U16(jsr::kBackOrientation2794);
    // With the back word at 2 the result follows the side counter: counter 4 gives 0, counter 5
    // gives 1. A back word of 1 gives 0 for both.
    if (back == 1 || (back == 2 && sideCounter % 2 == 0)) w = 0;
    le::put16(settings.data(), jsr::kRotationFlag, w);
  }

  // Adjusts a copy, so the job's overrides reach the module but do not pile up in the settings
  // kept for later sections.
  std::vector<uint8_t> Adjusted(const std::vector<uint8_t>& current) {
    std::vector<uint8_t> s = settings;
    SplAdjustSectionSettings(job, current, s);
    return s;
  }

  bool Begin() {
    auto current = Current();
    PaperOrientation(current);
    auto s = Adjusted(current);
    job.jobControlHandle = begin()(s.data(), stream, 0, 0);
    return job.jobControlHandle != 0;
  }

  // Asks the module to carry the open section over to the changed settings, and falls back to
  // ending it and beginning a new one when it answers 0.
  bool ReBegin() {
    auto current = Current();
    PaperOrientation(current);
    auto s = Adjusted(current);
    uint64_t h = rebegin()(job.jobControlHandle, s.data(), stream, 0, 0, 256, 0);
    if (h) {
      job.jobControlHandle = h;
      return true;
    }
    // The old handle is ended before a new one begins.
    EndHandle();
    job.jobControlHandle = begin()(s.data(), stream, 0, 0);
    return job.jobControlHandle != 0;
  }

  bool LoadSettings(const std::string& name) {
    std::vector<uint8_t> rec;
    if (!ReadSettingsFile(job, name, &rec)) return false;
    settings = std::move(rec);
    settingsName = name;
    return true;
  }

  // The new record is loaded before the old section is ended, so an unreadable file leaves the
  // section and its settings as they were.
  bool SwitchSettingsFile(const std::string& name) {
    if (!Bound()) return false;
    if (!LoadSettings(name)) return false;
    EndHandle();
    return Begin();
  }

  bool Keep() const { return job.KeepFiles(); }

  void WriteHeader() {
    {
      std::lock_guard<std::mutex> l(job.mutex);
      // A manual-duplex job can write several headers through ManualDuplexStart; without the
      // clear, each would repeat the comments of the one before.
      frame.comments.clear();
      for (const auto& c : job.comments) {
        SplCommentNode n;
        std::memcpy(n.values, c.data(), 36);
        frame.comments.push_back(n);
      }
    }
    SplWriteJobFrame(frame, true);
  }

  void WriteWsdFiller() {
    if (job.Has(kRawDatatype) || !IsWsdPort(job)) return;
    auto b = WsdCommentFiller();
    OutputStreamWrite(stream, b.data(), static_cast<DWORD>(b.size()));
  }

  // The settings-file name of a named page entry (from its PageHead), or of an opcode 8.
  bool EntrySettingsName(const ControlOp& op, std::string* name) {
    if (op.opcode == kOpBlankSettings) {
      *name = op.name;
      return true;
    }
    // The settings name is a fixed-size field in the page file's head; strnlen keeps a field
    // without a terminator from being read past its end.
    auto head = ReadWorkFileHead(job, op.name, ph::kSize);
    if (!head) return false;
    *name = std::string(reinterpret_cast<const char*>(head->data() + ph::kSettingsFile),
                        strnlen(reinterpret_cast<const char*>(head->data() + ph::kSettingsFile), ph::kSettingsFileSize));
    return true;
  }

  // Opens a page file, takes its head into the context and gives it the job's first-page stamp.
  PlayResult TakePageHead(const std::string& name) {
    // The name comes from the control file, so it is checked before it becomes part of a path.
    if (!PlainWorkName(name)) return kPlayOpenFailed;
    std::string path = FullWorkPath(job, name);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return kPlayOpenFailed;
    std::vector<uint8_t> head(ph::kSize);
    DWORD got = 0;
    if (!ReadFile(h, head.data(), ph::kSize, &got, nullptr) || got != ph::kSize) {
      CloseHandle(h);
      return kPlayFailed;
    }
    const uint32_t pageStamp = le::get32(head.data(), ph::kStampFlag);
    // With kStampFirstPageOnly, a page whose own stamp flag is 0 is left alone; a page with a
    // non-zero flag, and each page of a job without that option, takes the job's stamp. The head
    // is written back to the file because the module gets the file's path, not this buffer.
    if (!(job.Has(kStampFirstPageOnly) && pageStamp == 0)) {
      le::put32(head.data(), ph::kStampFlag, job.firstPageStampFlag);
      std::memcpy(head.data() + ph::kStampRecord, job.firstPageStamp.data(), ph::kStampRecordSize);
      DWORD done = 0;
      SetFilePointer(h, 0, nullptr, FILE_BEGIN);
      WriteFile(h, head.data(), ph::kStampRecord + ph::kStampRecordSize, &done, nullptr);
    }
    CloseHandle(h);
    // Reached only with a complete head, so a failed read leaves the previous page's head in
    // place.
    pageHead = std::move(head);
    return kPlayOk;
  }

  // Brings the frame's pass and flip flags in line with the current pass and the settings in
  // force. It must run after a settings change and before the job-information block is built from
  // the frame.
  void ManualDuplexFlags() {
    if (!ManualDuplex()) return;
    if (!secondPass)
      frame.flags |= kRkpManualDuplexFirstPass;
    else
      frame.flags &= ~kRkpManualDuplexFirstPass;
    if (TurnMode() == 2 && !secondPass) {
      jsr::View s(settings);
      const bool layout = (s.U16(jsr::kLayoutFlags) & jsr::kLayoutPageLayout) &&
                          (s.U16(jsr::kLayoutKind) == 1 || s.U16(jsr::kLayoutKind) == 2);
      const int16_t orient = s.I16(jsr::kOrientation);
      const uint16_t w0 = s.U16(jsr::kRotationFlag);
      // Page layout reverses the test: orientation 1 makes x true with rotation word 0 under a
      // layout, but with rotation word 1 without one.
      bool x;
      if (layout)
        x = (orient == 1 && w0 == 0) || (orient != 1 && w0 == 1);
      else
        x = (orient == 2 && w0 == 0) || (orient == 1 && w0 == 1);
      // The marker is set when exactly one of the two conditions holds. Without layout,
      // orientation 1 and rotation word 1 make x true: duplex word 1 then clears the marker, and
      // duplex word 2 sets it.
      const bool flip = (s.U16(jsr::kDuplexWord688) == 1) != x;
      if (flip)
        frame.flags |= kRkpFlipMarker;
      else
        frame.flags &= ~kRkpFlipMarker;
    } else if (TurnMode() == 2 && secondPass) {
      frame.flags &= ~kRkpFlipMarker;
    }
  }

  static bool EndsRun(uint8_t op) { return op == kOpEndRecord || op == kOpCollate || op == kOpEndJob; }

  // Plays the run of page entries from list[i] up to the next 255, 5 or 254;
  // *next is the index after the run.
  PlayResult PlayPage(size_t i, bool load, uint32_t repeats, size_t* next) {
    const bool collated = job.Has(kCollatedCopies);
    // The module may drop a page file only on its last use. A collate of 3 passes repeats 2, 1 and
    // 0, so the flag is set in the last round; PlayOps passes 1, which leaves the decision to
    // copiesToRepeat.
    const bool deleteFlag = !Keep() && (job.copiesToRepeat == 1 || repeats == 0);
    std::vector<std::string> played;
    bool first = true;
    size_t j = i;
    for (; j < list.size() && !EndsRun(list[j].opcode); ++j) {
      const ControlOp& op = list[j];
      if (op.opcode == kOpSettings) {
        // In the last repetition nothing will read the old settings file again, and its contents
        // are already in memory.
        if (repeats == 0 && !settingsName.empty()) DeleteWorkFile(job, settingsName);
        if (!SwitchSettingsFile(op.name)) return kPlayOpenFailed;
        continue;
      }
      // Some other opcode, such as a mark, ends the run early; the caller goes on from it through
      // *next.
      if (!op.IsPageEntry()) break;
      const bool blank = op.opcode == kOpPage && op.name.empty();
      if (load) {
        std::string name;
        bool orientationOnly = false;
        bool haveName = false;
        if (op.opcode == kOpPage && !blank) {
          PlayResult r = TakePageHead(op.name);
          if (r != kPlayOk) return r;
          name = std::string(reinterpret_cast<const char*>(pageHead.data() + ph::kSettingsFile),
                             strnlen(reinterpret_cast<const char*>(pageHead.data() + ph::kSettingsFile),
                                     ph::kSettingsFileSize));
          orientationOnly = le::get32(pageHead.data(), ph::kFlags) & ph::kFlagOrientationOnly;
          haveName = true;
        } else if (op.opcode == kOpBlankSettings) {
          name = op.name;
          haveName = true;
        } else {
          // A blank page takes its settings from the next named entry of its record.
          for (size_t k = j + 1; k < list.size() && !EndsRun(list[k].opcode); ++k) {
            const ControlOp& n = list[k];
            if (n.opcode == kOpBlankSettings || (n.opcode == kOpPage && !n.name.empty())) {
              if (!EntrySettingsName(n, &name)) return kPlayOpenFailed;
              haveName = true;
              break;
            }
          }
          // No named entry follows in this record, so the remaining entries have no settings to
          // look up and play with those in force.
          if (!haveName) load = false;
        }
        // Settings change at the first entry of a run, or at a page flagged orientation-only, and
        // then only when the name differs. An orientation-only change tries to keep the section
        // going through ReBegin; another change ends it, and Begin below opens a new one.
        if (load && haveName && (first || orientationOnly) && name != settingsName) {
          if (!LoadSettings(name)) return kPlayOpenFailed;
          // The record is in memory now. The file must stay for manual duplex, and for a collated
          // job with repetitions left, because Collate loads it again by name.
          if (!ManualDuplex() && !(collated && repeats > 0)) DeleteWorkFile(job, name);
          if (job.jobControlHandle) {
            if (orientationOnly) {
              if (!ReBegin()) return kPlayOpenFailed;
            } else {
              EndHandle();
            }
          }
          if (!job.jobControlHandle && !Begin()) return kPlayOpenFailed;
        }
      }
      first = false;
      if (!job.jobControlHandle) {
        // No section was begun yet (a run of blank pages without settings):
        // the job's section settings serve.
        if (settings.empty()) settings = Current();
        if (!Begin()) return kPlayOpenFailed;
      }
      ManualDuplexFlags();
      JobInfoExtra extra;
      extra.sideCounter = sideCounter;
      extra.pagesEnded = static_cast<uint32_t>(job.pagesEnded.load(std::memory_order_acquire));
      extra.formFile = job.formFile;
      auto block = BuildJobInfoBlock(frame, extra);
      std::string path;
      if (op.opcode == kOpPage && !blank) {
        path = FullWorkPath(job, op.name);
        played.push_back(op.name);
      }
      if (!page()(job.jobControlHandle, path.empty() ? nullptr : path.c_str(), deleteFlag ? 1 : 0, block.data()))
        return kPlayFailed;
    }
    *next = j;
    // Counts runs, not page entries, and counts replayed ones again; the closing frame's page
    // total is worked out from it.
    job.recordsPlayed.fetch_add(1, std::memory_order_acq_rel);
    // Collate opens the same page files again, so they are deleted here only when no repetition
    // can follow. Manual-duplex files are left alone.
    if (!((collated && repeats > 0) || ManualDuplex()))
      for (const std::string& n : played) DeleteWorkFile(job, n);
    return kPlayOk;
  }

  // Repeats the entries from the mark up to this opcode as often as its value says. They have been
  // played once by PlayOps, so a value of 2 makes three copies in all.
  bool Collate(size_t at) {
    const uint32_t n = list[at].value;
    const bool eachTurn = job.Has2(k2ManualDuplexEachTurn);
    if (eachTurn) secondPass = false;
    bool alternate = false;
    {
      std::lock_guard<std::mutex> l(job.mutex);
      jsr::View c(job.sectionSettings);
      // In this mode the back word alternates from copy to copy: with three repetitions it is 2,
      // 1, 2. SplAdjustSectionSettings carries it into the sections begun meanwhile, which is why
      // it is changed in the job's shared settings.
      alternate = (c.U8(5396) & 1) && c.U16(jsr::kBackOrientation2794) == 2;
      if (alternate) le::put16(job.sectionSettings.data(), jsr::kBackOrientation2796, 2);
    }
    for (uint32_t r = 0; r < n; ++r) {
      if (control.StopRequested() || job.Failed()) return true;
      // In turn mode 1 the first pass counts down and the second up. With a copies word of 3 and a
      // collate value of 2 after each pass, the first pass gives 3, 2, 1 and the second 1, 2, 3.
      sideCounter += (ManualDuplex() && TurnMode() == 1 && !secondPass) ? -1 : 1;
      // The settings in force are those of the last record played. An empty name matches no
      // entry's name, so the first record of the copy loads its own again.
      settingsName.clear();
      const uint32_t repeats = n - r - 1;
      for (size_t k = mark; k < at;) {
        const ControlOp& op = list[k];
        if (op.IsPageEntry()) {
          size_t next = k + 1;
          if (PlayPage(k, true, repeats, &next) != kPlayOk) return false;
          k = next;
        } else if (op.opcode == kOpMark) {
          secondPass = true;
          ++k;
        } else if (op.opcode == kOpSettings) {
          if (!SwitchSettingsFile(op.name)) return false;
          ++k;
        } else {
          ++k;  // 255, and the manual-duplex start of the first pass
        }
      }
      if (alternate) {
        std::lock_guard<std::mutex> l(job.mutex);
        uint8_t* w = job.sectionSettings.data() + jsr::kBackOrientation2796;
        le::put16(w, 0, le::get16(w, 0) == 2 ? 1 : 2);
      }
    }
    return true;
  }

  // The message comes before the header, so the new pass's frame is not written until SplNotify
  // has returned.
  void ManualDuplexStart(uint32_t turn) {
    WriteWsdFiller();
    WCHAR text[1024] = {};
    const uint16_t id = static_cast<uint16_t>(job.duplexOrder[1]);
    if (!job.iniPath.empty() && GetCfgxModelString(job.iniPath.c_str(), id, text) > 0)
      SplNotify(std::u16string(text), "ZAVRO/PrinterDriver", job.ownerWindow.load());
    secondPass = false;
    frame.turnValue = turn;
    // Turn mode 2 starts from 1; the others start from the copies word, from which Collate counts
    // down in mode 1.
    sideCounter = TurnMode() == 2 ? 1 : jsr::View(Current()).I16(jsr::kCopies);
    WriteHeader();
  }

  // Plays list[from..to]; false on a failure.
  bool PlayOps(size_t from, size_t to) {
    for (size_t i = from; i <= to && i < list.size();) {
      // A stop or a failed job is no playback error here. Because ended stays false, the thread
      // still reports the job as unsuccessful.
      if (control.StopRequested() || job.Failed()) return true;
      const ControlOp& op = list[i];
      control.Progress();
      switch (op.opcode) {
        case kOpPage:
        case kOpBlankSettings: {
          size_t next = i + 1;
          if (PlayPage(i, true, 1, &next) != kPlayOk) return false;
          i = next;
          break;
        }
        case kOpEndRecord: ++i; break;
        case kOpCollate:
          if (!Collate(i)) return false;
          // The end-of-record opcode behind a collate belongs to it and is skipped along with it.
          i += (i + 1 < list.size() && list[i + 1].opcode == kOpEndRecord) ? 2 : 1;
          break;
        case kOpManualDuplex:
          ManualDuplexStart(op.value);
          ++i;
          break;
        case kOpSettings:
          // The old settings file is deleted only when no repetition will load it again.
          if ((job.copiesToRepeat == 1 || !LaterRepeat(i)) && !settingsName.empty())
            DeleteWorkFile(job, settingsName);
          if (!SwitchSettingsFile(op.name)) return false;
          ++i;
          break;
        case kOpMark:
          secondPass = true;
          if (TurnMode() == 2) sideCounter = 1;
          // A later collate starts from this mark and so repeats the second pass alone. With
          // k2ManualDuplexEachTurn the mark stays where it is, and the collate covers both passes.
          if (!job.Has2(k2ManualDuplexEachTurn)) mark = i + 1;
          ++i;
          break;
        case kOpEndJob:
          EndHandle();
          if (!settingsName.empty()) DeleteWorkFile(job, settingsName);
          ended = true;
          return true;
        default: return false;
      }
    }
    return true;
  }

  // The list holds just what has been published so far, so a collate may still be on its way. A
  // collated job with more than one copy therefore answers true even when none is found.
  bool LaterRepeat(size_t i) const {
    for (size_t k = i + 1; k < list.size(); ++k)
      if (list[k].opcode == kOpCollate) return true;
    return job.Has(kCollatedCopies) && job.copiesToRepeat > 1;
  }

  // Sleeps in 10 ms steps, so a stop request is noticed without waiting out the whole interval.
  void Sleep100() {
    const auto until = std::chrono::steady_clock::now() + kPollInterval;
    while (!control.StopRequested() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // The loop; false on a failure.
  bool Loop() {
    size_t consumed = 0;  // bytes of opcodes played
    size_t seen = 0;
    while (!ended && !control.StopRequested() && !job.Failed()) {
      // Read once per turn and used for both the test and the cut below; growth during this turn
      // is picked up in the next.
      const uint32_t length = job.control.length.load(std::memory_order_acquire);
      if (length > seen) {
        seen = length;
        auto bytes = ReadWorkFile(job.control.path);
        if (!bytes) return false;
        auto published = PublishedOps(*bytes, length);
        ops.assign(published.begin(), published.end());
        std::string err;
        size_t at = 0;
        // The whole list is built anew each time. The index in mark stays right only because
        // opcodes already published keep their places.
        list.clear();
        if (!ParseControl(ops, &list, &err, &at)) return false;
        // Up to the last complete record.
        size_t from = list.size(), last = list.size();
        for (size_t k = 0; k < list.size(); ++k) {
          // Skips what was played. With a page at offset 0 (10 bytes), an end of record at 10 (1
          // byte) and a page at 11, the first two are played and consumed becomes 11; the last
          // page waits for its own end of record.
          if (list[k].offset < consumed) continue;
          if (from == list.size()) from = k;
          if (list[k].opcode == kOpEndRecord || list[k].opcode == kOpEndJob) last = k;
        }
        if (from < list.size() && last < list.size()) {
          if (!PlayOps(from, last)) return false;
          consumed = list[last].offset + list[last].size;
        }
      }
      control.Progress();
      if (ended || control.StopRequested() || job.Failed()) break;
      Sleep100();
    }
    return true;
  }
};

// Tries up to ten times, 50 ms apart, then gives up without a report.
void Retry10(HANDLE ev, BOOL (*op)(HANDLE)) {
  for (int i = 0; i < 10; ++i) {
    if (op(ev)) return;
    Sleep(50);
  }
}

// Tells the closing side that the job is written, then waits for its release. Each way out of the
// thread calls this after workerResult is stored, so a side woken by the event finds the final
// result.
void Handshake(SplJob& job, WorkerControl& control) {
  if (!job.handshake) return;
  if (job.jobWrittenEvent) Retry10(job.jobWrittenEvent, SetEvent);
  // Ends with the close's release or a stop request.
  while (!control.StopRequested() && job.releaseEvent) {
    // The short wait lets the loop see a stop request and report progress while the release is
    // pending.
    if (WaitForSingleObject(job.releaseEvent, 100) == WAIT_OBJECT_0) break;
    control.Progress();
  }
  // Also set when a stop request ended the wait, so the event is signalled on both paths.
  if (job.releaseEvent) Retry10(job.releaseEvent, SetEvent);
}

}  // namespace

// Overrides words of a section record with what the job as a whole demands. The record is first
// grown to full size with zeros, so the fixed offsets below stay inside it.
void SplAdjustSectionSettings(const SplJob& job, std::span<const uint8_t> current, std::vector<uint8_t>& s) {
  if (s.size() < jsr::kSize) s.resize(jsr::kSize, 0);
  uint8_t* p = s.data();
  jsr::View c(current);
  // Collated copies are made by replaying the records, so each section must ask for one copy; a
  // copies word of 3 would otherwise multiply with the replays.
  if (job.Has(kCollatedCopies) || job.Has(kFileOutput)) le::put16(p, jsr::kCopies, 1);
  uint16_t w700 = le::get16(p, jsr::kPlaybackFlags);
  if ((job.Has(kAutoDuplex) && job.Has(kReverseOrder)) || job.Has(kBooklet)) w700 &= ~(1u << 8);
  if (job.Has(kManualDuplex)) {
    le::put32(p, jsr::kJobOptions2736, le::get32(p, jsr::kJobOptions2736) & ~(1u << 28));
    w700 &= ~((1u << 8) | (1u << 12) | (1u << 13));
    le::put16(p, jsr::kMediaWord, 300);
  }
  // Under k2StampMode, bit 3 survives only when the current settings have both stamp mode 4 and
  // colour 2.
  if ((c.I16(jsr::kStampMode) != 4 || c.I16(jsr::kColor) != 2) && job.Has2(k2StampMode)) w700 &= ~(1u << 3);
  le::put16(p, jsr::kPlaybackFlags, w700);
  le::put16(p, jsr::kBackOrientation2796, c.U16(jsr::kBackOrientation2796));
}

void SplPlaybackThread(SplJob& job, WorkerControl& control) {
  // Stays 0 until the very end, so each early return counts as a failure.
  job.workerResult.store(0);
  if (!job.control.open() || job.Failed() || !job.outputHandle) {
    job.Set(kFailed);
    Handshake(job, control);
    return;
  }
  SinkContext sink{&job, &control};
  OutputStreamOptions o{0, job.outputHandle, &GatedWrite, job.outputLock};
  OutputStream* stream = nullptr;
  if (OutputStreamCreate(&o, &stream) != kOutputStreamOk || !stream) {
    // No output at all is a failed job, never a silent success.
    job.Set(kFailed);
    Handshake(job, control);
    return;
  }
  // GatedWrite casts this pointer, so it must be set before the first write. The context lives on
  // this stack, and the stream is closed before the function returns.
  stream->callbackUser = &sink;

  Player p(job, control);
  p.stream = stream;
  // The frame's values.
  std::vector<uint8_t> section;
  // All frame values are copied under one lock, so the header shows a single state of the job.
  std::unique_lock<std::mutex> frameLock(job.mutex);
  section = job.sectionSettings;
  p.frame.header = job.headerSettings;
  jsr::View sv(section);
  p.frame.stream = stream;
  p.frame.caps5386 = sv.U32(5386);
  p.frame.caps5390 = sv.U32(5390);
  p.frame.jobId = job.jobId;
  const RkpFrameValues& v = job.frame;
  p.frame.flags = v.flags;
  p.frame.printerName = v.printerName;
  p.frame.machineName = v.machineName;
  p.frame.userName = v.userName;
  p.frame.documentName = v.documentName;
  p.frame.driverName = v.driverName;
  p.frame.portName = v.portName;
  p.frame.osText = v.osText;
  p.frame.comment = v.comment;
  p.frame.priority = v.priority;
  p.frame.jobInfoFound = v.jobInfoFound;
  p.frame.localSubmitted = v.localSubmitted;
  p.frame.biasMinutes = v.biasMinutes;
  p.frame.totalPages = v.totalPages;
  p.frame.storageMode = v.storageMode;
  std::memcpy(p.frame.password, v.password, 8);
  std::memcpy(p.frame.userId, v.userId, 16);
  std::memcpy(p.frame.jobName, v.jobName, 16);
  p.sideCounter = v.sideCounter;
  // Must be released here: WriteHeader and Current lock the same non-recursive mutex, and would
  // deadlock.
  frameLock.unlock();
  const bool manual = job.Has(kManualDuplex);
  // The same words that SplAdjustSectionSettings changes for manual duplex, so that the header's
  // settings agree with the sections'.
  if (manual && p.frame.header.size() >= jsr::kSize) {
    uint8_t* h = p.frame.header.data();
    le::put16(h, jsr::kPlaybackFlags, le::get16(h, jsr::kPlaybackFlags) & ~((1u << 12) | (1u << 13)));
    le::put32(h, jsr::kJobOptions2736, le::get32(h, jsr::kJobOptions2736) & ~(1u << 28));
    le::put16(h, jsr::kMediaWord, 300);
  }

  // A save file gets no job frame.
  const bool framed = !job.Has(kFileOutput);
  // A form registration sends the form its settings name in place of its
  // page; a form file that cannot be sent fails the job before any byte.
  std::string formUpload;
  bool uploading = false, refused = false;
  if (framed && !manual) {
    if (auto path = SplFormUploadPath(p.frame.header)) {
      uploading = true;
      refused = !SplBuildFormUpload(*path, &formUpload, nullptr);
      if (refused) job.Set(kFailed);
      p.frame.ownSaveFile = *path;
    }
  }
  // A manual-duplex job gets its headers from ManualDuplexStart instead, after the message.
  if (!manual && framed && !refused) p.WriteHeader();
  bool ok = !refused;
  const uint16_t sheet = sv.U16(674);
  if (uploading) {
    if (ok) ok = OutputStreamWrite(stream, formUpload.data(), static_cast<DWORD>(formUpload.size())) == kOutputStreamOk;
    p.frame.totalPages = ok ? 1 : 0;
    // No control list is played for a form upload or a sheet request, so the end is marked by
    // hand; otherwise the job would count as unfinished.
    p.ended = true;
  } else if (sheet >= 1 && sheet <= 3) {
    static const char* const lines[] = {"@RKP PRINT STATUSSHEET\n", "@RKP PRINT SUPPLYSTATUSSHEET\n",
                                        "@RKP PRINT COVERAGESHEET\n"};
    OutputStreamWriteString(stream, lines[sheet - 1]);
    p.frame.totalPages = 1;
    p.ended = true;
  } else {
    ok = p.Loop();
    if (!ok) p.EndHandle();
    const uint32_t played = job.recordsPlayed.load();
    // Collated replays are already in the count; other copies are made by the module and
    // multiplied in. Four records in three copies give 12 both ways: 4 played plus 8 replayed, or
    // 4 times 3.
    if (ok && p.ended && !job.Failed())
      p.frame.totalPages = job.Has(kCollatedCopies) ? played : played * std::max<int16_t>(1, sv.I16(jsr::kCopies));
    else
      p.frame.totalPages = played;
  }
  // A stop leaves the loop without an end-of-job opcode, so the section may still be open and is
  // ended before the closing frame.
  if (!p.ended) p.EndHandle();
  if (framed && !refused) SplWriteJobFrame(p.frame, false);
  // Closed before the save file is finished, because a failed close makes the save file a failure
  // too.
  const bool closed = OutputStreamClose(stream) == kOutputStreamOk;
  if (job.Has(kFileOutput)) SplFinishSaveFile(job, ok && p.ended && !job.Failed() && closed);
  if (p.paperTable) GlobalFree(p.paperTable);
  const bool success = ok && p.ended && !job.Failed() && closed;
  if (!success) job.Set(kFailed);
  job.workerResult.store(success ? 1 : 0);
  Handshake(job, control);
}

}  // namespace zv::spl
