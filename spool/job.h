// SplJob: the job context of the spooler hook, made by DrvSplStartDoc and
// handed to every later entry point; its state words; the job's output lock
// and the output gate. The caller's thread and the job's playback worker
// share it: the state words and the control file's length are atomics (the
// length is published with release and read with acquire, so the worker never
// reads bytes not yet written); counters and names that change together are
// changed by the caller's thread only, under `mutex` where the worker reads them.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "platform/base/files.h"
#include "platform/base/types.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"
#include "spool/form_abi.h"
#include "spool/output_gate.h"
#include "spool/work_note.h"
#include "spool/worker.h"

namespace zv::spl {

// SplStateFlags (first state word).
constexpr uint32_t kFailed = 0x1;
constexpr uint32_t kKeepFiles = 0x2;
constexpr uint32_t kRawCapture = 0x4;
constexpr uint32_t kInPage = 0x8;
constexpr uint32_t kCollatedCopies = 0x10;
constexpr uint32_t kReverseOrder = 0x20;
constexpr uint32_t kPassThrough = 0x100;
constexpr uint32_t kRawDatatype = 0x200;
constexpr uint32_t kFileOutput = 0x2000;
constexpr uint32_t kStopAfterPage = 0x4000;
constexpr uint32_t kStampsOn = 0x8000;
constexpr uint32_t kStampFirstPageOnly = 0x10000;
constexpr uint32_t kBooklet = 0x20000;
constexpr uint32_t kManualDuplex = 0x80000;
constexpr uint32_t kFirstStampTaken = 0x100000;
constexpr uint32_t kAutoDuplex = 0x400000;
constexpr uint32_t kSectionPending = 0x800000;
constexpr uint32_t kOrientationOnlyA = 0x4000000;
constexpr uint32_t kOrientationOnlyB = 0x8000000;
constexpr uint32_t kOrientationOnly = kOrientationOnlyA | kOrientationOnlyB;
constexpr uint32_t kBookletSubsets = 0x20000000;

// SplStateFlags2 (second state word).
constexpr uint32_t k2AclMade = 0x4;
constexpr uint32_t k2ChangeInGroup = 0x20;
constexpr uint32_t k2PageSinceFlush = 0x200000;
constexpr uint32_t k2StampMode = 0x400000;
constexpr uint32_t k2GroupCopy = 0x800000;
constexpr uint32_t k2ManualDuplexEachTurn = 0x80000000;

// RKP frame flags kept for the playback worker.
constexpr uint32_t kFrameStorageLine = 0x1;
constexpr uint32_t kFramePreview = 0x4;

// The work-file signature.
inline constexpr char kSignature[] = "ZAVROPrintDriver";
constexpr size_t kSignatureSize = 16;

// One control file: its handle, name (full path) and bytes appended after the signature.
struct ControlFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string path;
  std::atomic<uint32_t> length{0};
  bool open() const { return handle != INVALID_HANDLE_VALUE; }
};

// The RKP frame values the intake fills (the frame itself is written by the worker).
struct RkpFrameValues {
  uint32_t flags = 0;
  uint32_t storageMode = 0;
  char password[8] = {};
  char userId[16] = {};
  char jobName[16] = {};
  std::string printerName, machineName, userName, documentName, driverName, portName, osText, comment;
  uint32_t priority = 0;
  uint32_t jobInfoFound = 0;
  SYSTEMTIME localSubmitted{};
  int32_t biasMinutes = 0;
  uint32_t totalPages = 0;
  int32_t sideCounter = 1;
};

struct StoreJob;

struct SplJob {
  // Handles and ids.
  HANDLE outputHandle = nullptr;
  HANDLE printerHandle = nullptr;
  DWORD jobId = 0;
  // Set by the job arranger through ZVSetOwnerWindow; read by the playback
  // worker for the messages it shows.
  std::atomic<HWND> ownerWindow{nullptr};

  std::atomic<uint32_t> state{0};
  std::atomic<uint32_t> state2{0};
  bool Has(uint32_t f) const { return (state.load(std::memory_order_acquire) & f) != 0; }
  bool Has2(uint32_t f) const { return (state2.load(std::memory_order_acquire) & f) != 0; }
  void Set(uint32_t f) { state.fetch_or(f, std::memory_order_acq_rel); }
  void Clear(uint32_t f) { state.fetch_and(~f, std::memory_order_acq_rel); }
  void Set2(uint32_t f) { state2.fetch_or(f, std::memory_order_acq_rel); }
  void Clear2(uint32_t f) { state2.fetch_and(~f, std::memory_order_acq_rel); }
  bool Failed() const { return Has(kFailed); }
  bool KeepFiles() const { return Has(kKeepFiles); }

  // Counters of the page-control stream.
  uint32_t copiesToRepeat = 1;
  uint32_t groupSize = 1;
  uint16_t bookletBinding = 0;
  uint32_t groupPages = 0;
  std::atomic<int32_t> pagesEnded{0};
  uint32_t blankPages = 0;
  int32_t groups = 0;
  std::atomic<uint32_t> recordsPlayed{0};
  uint32_t totalPages = 0;
  SYSTEMTIME submitted{};
  int32_t passThroughRemaining = 0;

  std::string settingsKey;    // "SOFTWARE\ZAVRO\PRINTER\<driver>"
  std::string workFolder;     // no trailing backslash
  std::string iniPath;        // the printer's driver INI (never the record's copy)
  std::string driverName, printerName, portName;
  std::u16string documentName;  // at most 63 characters

  // Settings and page head images.
  std::vector<uint8_t> sectionSettings = std::vector<uint8_t>(spoolstream::jsr::kSize, 0);
  std::vector<uint8_t> headerSettings = std::vector<uint8_t>(spoolstream::jsr::kSize, 0);
  std::vector<uint8_t> pageHead = std::vector<uint8_t>(spoolstream::pagehead::kSize, 0);

  // Output.
  OutputLock* outputLock = nullptr;
  OutputGate gate;
  OutputStream* printerStream = nullptr;  // pass-through and the worker
  int captureFd = -1;                     // raw capture
  int saveFd = -1;                        // save to file: the file the worker writes
  std::string savePath, saveHostPath;     // its Windows and host paths
  uint16_t formSide = 0;                  // the form side value of the first page
  bool formSideTaken = false;
  uint32_t outputBase = 0;                // where the page data starts in the output file

  // Form registration: the form file the form module made (ended once), the
  // block it was made with and the form number.
  bool formJob = false;
  std::string formFile;
  bool formEnded = false;
  form::FormParams formParams{};
  uint32_t formNumber = 0;

  // Work files.
  HANDLE pageFile = INVALID_HANDLE_VALUE;
  std::string pageFileName;      // full path of the current page file
  std::string settingsFileName;  // full path of the current settings file
  std::vector<uint8_t> firstPageStamp = std::vector<uint8_t>(spoolstream::pagehead::kStampRecordSize, 0);
  uint32_t firstPageStampFlag = 0;
  ControlFile control;
  ControlFile group;
  std::vector<std::string> extraFiles;  // stamp image copies
  std::unique_ptr<WorkFileNote> workNote;  // the note of the work files made (none when files are kept)

  // RKP frame values and the comment list (36-byte comments in order).
  RkpFrameValues frame;
  std::vector<std::array<uint8_t, 36>> comments;
  uint32_t pagesEndedCopy = 0;

  // Manual-duplex order table (5 records of 32 int16).
  int16_t duplexOrder[160] = {};

  // TCP/IP handshake.
  bool handshake = false;
  DWORD waitTime = 1200;
  HANDLE jobWrittenEvent = nullptr;
  HANDLE releaseEvent = nullptr;

  // Job-control module (bound by the worker start).
  HMODULE jobControlModule = nullptr;
  void* jobControlEntries[5] = {};
  uint64_t jobControlHandle = 0;

  // The playback worker. The job is shared with it: a worker still running at
  // close keeps the job alive until it ends.
  JobWorker worker;
  std::atomic<int> workerResult{0};  // 1 success, 0 failure or abort
  std::weak_ptr<SplJob> self;

  std::mutex mutex;  // words the worker reads that change together

  // Jobs for the job arranger go to the job exchange store instead of the printer.
  bool arranger = false;
  std::unique_ptr<StoreJob> store;

  SplJob() = default;
  ~SplJob();  // frees the output lock, the second printer job, the printer stream
  SplJob(const SplJob&) = delete;
  SplJob& operator=(const SplJob&) = delete;
};

// The owner of every live job: DrvSplStartDoc adds, DrvSplClose removes; a
// worker holds its own reference.
std::shared_ptr<SplJob> NewJob();
// The live job behind a handle given out, or null (also for a closed one).
std::shared_ptr<SplJob> FindJob(const void* handle);
void ReleaseJob(SplJob* job);

}  // namespace zv::spl
