/*
 * Runs a print job from document start to close. SplStartDoc builds the job and returns its
 * address as the handle, which the other calls resolve through FindJob, holding a shared reference
 * while they work. Each normal page goes to its own work file; SplEndPage closes it, adds its
 * control entry and starts the playback worker if it has not started yet. SplEndDoc completes the
 * control stream and waits, SplAbort stops playback, and SplClose removes the files and releases
 * the job. Arranger, raw-capture and pass-through jobs branch off early from this path.
 */
#include "spool/entry_points.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/sync/sync.h"
#include "platform/module/module.h"
#include "spool/control.h"
#include "spool/control_walk.h"
#include "spool/form_registration.h"
#include "spool/intake.h"
#include "spool/job.h"
#include "spool/job_control.h"
#include "spool/job_info.h"
#include "spool/playback.h"
#include "spool/save_file.h"
#include "spool/store_job.h"
#include "spool/store_values.h"
#include "spool/work_files.h"
#include "spool/work_folder.h"

namespace zv::spl {

namespace ph = spoolstream::pagehead;
namespace jsr = spoolstream::jsr;

namespace {

// Tries up to ten times with 50 ms after each failure, so it gives up after about half a second
// without telling the caller.
void RetryEventCall(HANDLE ev, BOOL (*op)(HANDLE)) {
  for (int i = 0; i < 10; ++i) {
    if (op(ev)) return;
    Sleep(50);
  }
}

// Raw capture: only into the user's own capture folder, under a plain name,
// created new and never through a link.
bool OpenCaptureFile(SplJob& job, const std::string& requested) {
  // Folder parts of the requested name are dropped, so the setting can't choose another folder.
  std::string name = BaseName(requested);
  if (!PlainWorkName(name)) return false;
  char base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, base))) return false;
  std::string folder = std::string(base) + "\\ZAVRO";
  auto* attrs = const_cast<SECURITY_ATTRIBUTES*>(zv::OwnerOnlyFolderAttributes());
  // The results of both CreateDirectoryA calls are ignored because the folders may already exist;
  // SafeFolder decides whether the outcome is usable.
  CreateDirectoryA(folder.c_str(), attrs);
  folder += "\\Capture";
  CreateDirectoryA(folder.c_str(), attrs);
  if (!SafeFolder(folder)) return false;
  std::filesystem::path host = zv::MapPath(std::string_view(folder + "\\" + name));
  if (host.empty()) return false;
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  job.captureFd = fd;
  return true;
}

// Returns a copy, since the span from PublishedOps points into the local buffer. A missing path or
// a failed read gives an empty list.
std::vector<uint8_t> ReadOpsOf(const ControlFile& f) {
  if (f.path.empty()) return {};
  auto bytes = ReadWorkFile(f.path);
  if (!bytes) return {};
  auto ops = PublishedOps(*bytes, f.length.load(std::memory_order_acquire));
  return std::vector<uint8_t>(ops.begin(), ops.end());
}

// The names must be read before the control file itself is deleted. Resetting the handle keeps a
// later call from closing it twice, as when SplClose follows SplEndDoc or SplAbort.
void CloseControl(SplJob& job, ControlFile& f, bool deleteListed) {
  if (deleteListed && !job.KeepFiles()) {
    auto ops = ReadOpsOf(f);
    SplDeleteListedFiles(job, ops);
  }
  if (f.open()) CloseHandle(f.handle);
  f.handle = INVALID_HANDLE_VALUE;
  if (!f.path.empty()) DeleteWorkFile(job, f.path);
}

// Bounded wait for the worker; a worker that stops making progress is asked
// to stop and the job is reported failed.
void WaitForWorker(SplJob& job) {
  if (job.worker.Wait(kWorkerIdleLimit) == JobWorker::WaitResult::Stalled) {
    // The stop request comes before the notification, so a worker woken at the gate finds it
    // already made.
    job.worker.RequestStop();
    job.gate.Notify();
    job.Set(kFailed);
  }
}

bool StartWorker(SplJob& job) {
  // Reset before the worker starts, because SplEndDoc waits on this event; resetting it later
  // could wipe out the worker's signal. If the start fails, the event is set again.
  if (job.handshake) RetryEventCall(job.jobWrittenEvent, ResetEvent);
  auto control = ReadOpsOf(job.control);
  bool ok = SplCheckControlFile(job, control);
  if (ok && job.group.open()) ok = SplCheckControlFile(job, ReadOpsOf(job.group));
  // The job-control module is bound unless the playback part binds itself.
  PlaybackBind bind = GetPlaybackBind();
  PlaybackBody body = GetPlaybackBody();
  if (!body) body = SplPlaybackThread;
  ok = ok && (bind ? bind(job) : SplBindJobControl(job)) && body;
  if (ok) {
    // The worker's lambda holds the job only by reference, so the shared pointer is passed along
    // to keep the job alive. Without an owner the start fails.
    std::shared_ptr<SplJob> self = job.self.lock();
    ok = self && job.worker.Start([&job, body](WorkerControl& c) { body(job, c); }, self);
  }
  if (!ok && job.handshake) RetryEventCall(job.jobWrittenEvent, SetEvent);
  return ok;
}

}  // namespace

// Returns null on failure, after ReleaseJob has taken back the half-built job. The steps depend on
// order: job information is read before the port and store settings are used, and the work folder
// is set up before work files are started.
void* SplStartDoc(HANDLE printer, DWORD jobId) {
  std::shared_ptr<SplJob> owner = NewJob();
  if (!owner) return nullptr;
  SplJob& job = *owner;
  auto fail = [&]() -> void* {
    ReleaseJob(&job);
    return nullptr;
  };
  job.outputLock = new (std::nothrow) OutputLock{};
  if (!job.outputLock) return fail();
  InitializeCriticalSection(&job.outputLock->lock);
  job.outputLock->printing = 1;
  job.outputHandle = printer;
  job.printerHandle = printer;
  job.jobId = jobId;
  std::memcpy(job.pageHead.data(), kSignature, kSignatureSize);
  SetDefaultDuplexOrder(job);

  SplReadJobInfo(job);
  // Modules are found through the printer's own driver INI.
  job.iniPath = PrinterIniPath(printer);

  if (IsNulPort(job.portName)) {
    job.outputLock->printing = 0;
  } else if (IsSecondJobHost(ProcessImageName())) {
    // The second job is optional: if opening the printer or starting its document fails, the first
    // job carries on alone.
    HANDLE second = nullptr;
    std::string name = job.printerName;
    if (OpenPrinterA(name.data(), &second, nullptr)) {
      std::string doc = zv::U16ToMb(job.documentName);
      DOC_INFO_1A info{doc.data(), nullptr, nullptr};
      if (StartDocPrinterA(second, 1, reinterpret_cast<LPBYTE>(&info))) {
        job.outputLock->useSecondJob = 1;
        job.outputLock->secondJobPrinter = second;
      } else {
        ClosePrinter(second);
      }
    }
  }

  if (IsStandardTcpIpPort(job)) {
    // Both events are manual-reset. The first starts signalled and the second unsignalled. The
    // handshake needs both, so if either can't be created the other is closed and the job runs
    // without it.
    job.jobWrittenEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    job.releaseEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (job.jobWrittenEvent && job.releaseEvent) {
      job.handshake = true;
    } else {
      if (job.jobWrittenEvent) CloseHandle(job.jobWrittenEvent);
      if (job.releaseEvent) CloseHandle(job.releaseEvent);
      job.jobWrittenEvent = job.releaseEvent = nullptr;
    }
  }

  // The job's settings, read in one open of the store.
  const StoreReading settings(job.settingsKey, {"WaitTime", "TempFilePath", "TempFilePathUser", "ManualDuplexEachTurn"});
  // Milliseconds that SplClose sleeps before releasing the worker. A handshake job takes the
  // stored value, or writes 1200 to the store when there is none.
  job.waitTime = 1200;
  if (job.handshake) {
    if (auto w = settings.Dword("WaitTime"))
      job.waitTime = *w;
    else
      StoreWriteDword(job.settingsKey, "WaitTime", 1200);
  }

  if (!SplSetUpWorkFolder(job, settings)) return fail();

  // Debug switches.
  if (auto clue = StoreReadDword(kDebugKey, "ZVCLUE")) {
    if (*clue == 2) {
      job.Set(kKeepFiles);
    } else if (*clue == 1) {
      StoreWriteDword(kDebugKey, "ZVCLUE", 0);  // one capture per setting
      // With no file name the job goes on as a normal one. A capture job returns before
      // SplStartWorkFiles, so it has no work files started here.
      if (auto file = StoreReadText(kDebugKey, "ZVCLUEFILE"); file && !file->empty()) {
        if (!OpenCaptureFile(job, *file)) return fail();
        job.Set(kRawCapture);
        return &job;
      }
    }
  }
  SplStartWorkFiles(job);
  if (auto each = settings.Dword("ManualDuplexEachTurn"); each && *each == 1)
    job.Set2(k2ManualDuplexEachTurn);
  return &job;
}

BOOL SplWrite(void* handle, const void* buffer, DWORD size, DWORD* written) {
  auto job = FindJob(handle);
  // Cleared before the handle is checked, so a caller with an unknown handle still reads 0.
  if (written) *written = 0;
  if (!job) return FALSE;
  return SplWritePrinter(job.get(), buffer, size, written);
}

BOOL SplStartPage(void* handle) {
  auto owner = FindJob(handle);
  if (!owner) return FALSE;
  SplJob& job = *owner;
  job.Clear2(k2ChangeInGroup);
  job.Set2(k2PageSinceFlush);
  job.Clear(kSectionPending);
  if (job.arranger) {
    if (!job.store) return FALSE;
    job.Set(kInPage);
    return StoreStartPage(job);
  }
  // These pages are reported as successful but produce nothing, so the caller can run through the
  // rest of the document.
  if (job.Has(kRawCapture) || job.Failed() || job.Has(kStopAfterPage)) return TRUE;
  // Undoes the gate closing at the end of the previous page.
  job.gate.Open();
  job.Set(kInPage);
  if (job.Has(kPassThrough)) return TRUE;
  job.pageFile = SplCreateWorkFile(job, &job.pageFileName, "DSP", false);
  if (job.pageFile == INVALID_HANDLE_VALUE) {
    job.Set(kFailed);
    return FALSE;
  }
  // The stamp of the page.
  uint8_t* head = job.pageHead.data();
  // The page counter alone does not decide this: there must also be no groups and no open control
  // file.
  const bool firstPage = job.pagesEnded.load() == 0 && job.groups == 0 && !job.control.open();
  uint32_t flag = 0;
  if (firstPage) {
    if (job.Has(kStampsOn)) flag = 1;
    job.firstPageStampFlag = flag;
    std::memcpy(job.firstPageStamp.data(), head + ph::kStampRecord, ph::kStampRecordSize);
  } else {
    // Later pages carry the first page's stamp record, replacing whatever the page head holds now.
    // With stamps on, the flags run 1, 1, 1; with kStampFirstPageOnly also set they run 1, 0, 0.
    std::memcpy(head + ph::kStampRecord, job.firstPageStamp.data(), ph::kStampRecordSize);
    if (!job.Has(kStampFirstPageOnly)) flag = job.firstPageStampFlag;
  }
  le::put32(head, ph::kStampFlag, flag);
  // Numbered from 1: after two ended pages the next gets 3.
  le::put32(head, ph::kPageNumber, static_cast<uint32_t>(job.pagesEnded.load() + 1));
  if (!WriteAll(job.pageFile, head, ph::kSize)) {
    job.Set(kFailed);
    return FALSE;
  }
  if (!CreateControlFiles(job)) return FALSE;
  return TRUE;
}

BOOL SplEndPage(void* handle) {
  auto owner = FindJob(handle);
  if (!owner) return FALSE;
  SplJob& job = *owner;
  if (job.arranger) {
    job.Clear(kInPage);
    return job.store ? StoreEndPage(job) : FALSE;
  }
  if (job.Has(kRawCapture) || job.Failed() || job.Has(kStopAfterPage)) return TRUE;
  job.Clear(kInPage);
  if (job.Has(kPassThrough)) return TRUE;
  if (job.pageFile == INVALID_HANDLE_VALUE) return FALSE;
  // Closed before SplPageEntry names it, so the worker never meets a page file that is still being
  // written.
  CloseHandle(job.pageFile);
  job.pageFile = INVALID_HANDLE_VALUE;
  if (job.Has(kFileOutput) && !job.formSideTaken) {
    // The form side value of the file's page, from its page end record.
    job.formSide = SplFormSideValue(zv::MapPath(std::string_view(job.pageFileName)).string(),
                                    jsr::View(job.sectionSettings).I16(jsr::kColor));
    job.formSideTaken = true;
  }
  if (!job.frame.jobInfoFound) {
    // The worker copies the frame's values under the job's mutex.
    std::lock_guard<std::mutex> l(job.mutex);
    // Without job information the page's end time stands in. GetSystemTime returns UTC, hence the
    // zero bias.
    GetSystemTime(&job.submitted);
    job.frame.localSubmitted = job.submitted;
    job.frame.biasMinutes = 0;
  }
  if (!SplPageEntry(job)) return FALSE;
  job.pagesEndedCopy = static_cast<uint32_t>(job.pagesEnded.load());
  // Comes after SplPageEntry because StartWorker checks the control files as written so far, and
  // that check takes over the first page's stamp.
  if (!job.worker.Started() && !StartWorker(job)) return FALSE;
  // A form is one page: the rest of the document is taken and dropped.
  if (job.formJob) job.Set(kStopAfterPage);
  // Until the caller's next entry the worker does not write.
  job.gate.Close();
  return TRUE;
}

void SplEndDoc(void* handle) {
  auto owner = FindJob(handle);
  if (!owner) return;
  SplJob& job = *owner;
  job.gate.Open();
  if (job.arranger) {
    if (!job.store || !StoreEndDoc(job)) SetLastError(ERROR_PRINT_CANCELLED);
    return;
  }
  if (job.Has(kRawCapture)) {
    if (job.captureFd >= 0) ::close(job.captureFd);
    job.captureFd = -1;
    return;
  }
  // The form file is ended on every way out.
  struct EndForm {
    SplJob& job;
    ~EndForm() { SplEndFormFile(job); }
  } endForm{job};
  // A document without an ended page has nothing to pad or reorder. If SplDocumentEnd fails, the
  // function returns without writing the end-of-job opcode.
  if (!job.Failed() && !job.Has(kPassThrough) && job.pagesEnded.load() > 0) {
    if (!SplDocumentEnd(job)) return;
    // Only the group file goes; the page files it names are left because the worker may still have
    // to play them.
    CloseControl(job, job.group, false);
  }
  if (job.worker.Running() && !job.Failed() && !job.Has(kPassThrough)) {
    const uint8_t end = kOpEndJob;
    if (!SplAppendControl(job, &end, 1, kTargetControl)) return;
  }
  // A handshake job waits here for the written signal, not for the worker's end; SplClose sets the
  // release event and then waits for the worker.
  if (job.handshake && job.worker.Started()) {
    if (WaitForSingleObject(job.jobWrittenEvent, static_cast<DWORD>(kWorkerIdleLimit.count())) != WAIT_OBJECT_0)
      job.Set(kFailed);
    SetEvent(job.jobWrittenEvent);
  } else {
    WaitForWorker(job);
  }
  if (job.Has(kPassThrough) && job.printerStream) {
    OutputStreamClose(job.printerStream);
    job.printerStream = nullptr;
  }
  // A failed job is reported: DrvSplEndDoc returns nothing, so by the last error.
  if (job.Failed()) SetLastError(ERROR_PRINT_CANCELLED);
}

// Marks the job failed before stopping the worker, so no later page is taken. The job is not
// released here, so SplClose must still follow.
void SplAbort(void* handle) {
  auto owner = FindJob(handle);
  if (!owner) return;
  SplJob& job = *owner;
  job.gate.Open();
  job.Set(kFailed);
  if (job.store) job.store->failed = true;  // nothing is handed over
  // Nothing more is played: the pages waiting in the group file go with it.
  CloseControl(job, job.group, true);
  job.worker.RequestStop();
  WaitForWorker(job);
  SplEndFormFile(job);
}

void SplClose(void* handle) {
  auto owner = FindJob(handle);
  if (!owner) return;
  SplJob& job = *owner;
  job.gate.Open();
  if (job.handshake) {
    CloseHandle(job.jobWrittenEvent);
    job.jobWrittenEvent = nullptr;
    Sleep(job.waitTime);
    RetryEventCall(job.releaseEvent, SetEvent);
    WaitForWorker(job);
    CloseHandle(job.releaseEvent);
    job.releaseEvent = nullptr;
  } else if (job.worker.Running()) {
    WaitForWorker(job);
  }
  if (job.store) StoreClose(job);
  SplUnbindJobControl(job);
  // A confidential job keeps no files.
  if (jsr::View(job.sectionSettings).U32(jsr::kStorageMode) == 3) job.Clear(kKeepFiles);
  CloseControl(job, job.group, true);
  CloseControl(job, job.control, true);
  // Still running here means that the wait above ended in a stall.
  if (job.worker.Running()) job.worker.Abandon();
  // A page file is still open if the page was started but never ended; it is closed before it is
  // deleted.
  if (job.pageFile != INVALID_HANDLE_VALUE) CloseHandle(job.pageFile);
  job.pageFile = INVALID_HANDLE_VALUE;
  DeleteWorkFile(job, job.pageFileName);
  DeleteWorkFile(job, job.settingsFileName);
  for (const std::string& f : job.extraFiles) DeleteWorkFile(job, f);
  // SplEndDoc sets the descriptor to -1 after closing it, so this acts only when that did not
  // happen.
  if (job.captureFd >= 0) ::close(job.captureFd);
  job.captureFd = -1;
  // A save file the worker did not finish (no page was played) is closed.
  if (!job.worker.Running() && job.saveFd >= 0) {
    ::close(job.saveFd);
    job.saveFd = -1;
  }
  // Comes last; the local shared pointer keeps the job valid until the function returns.
  ReleaseJob(&job);
}

// The caller must supply 36 readable bytes, since no length is passed. Exceptions, such as a
// failed allocation in push_back, become FALSE and do not cross the C boundary.
BOOL SplSetRkpComment(void* handle, const void* comment) {
  auto job = FindJob(handle);
  if (!job || !comment) return FALSE;
  try {
    std::array<uint8_t, 36> c;
    std::memcpy(c.data(), comment, 36);
    std::lock_guard<std::mutex> l(job->mutex);
    job->comments.push_back(c);
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

BOOL SplSetOwnerWindow(void* handle, HWND window) {
  auto job = FindJob(handle);
  if (!job) return FALSE;
  std::lock_guard<std::mutex> l(job->mutex);
  job->ownerWindow = window;
  return TRUE;
}

}  // namespace zv::spl
