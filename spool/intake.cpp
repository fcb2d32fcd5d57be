/*
 * Takes the bytes written to a job and sends each write where the job's state calls for. Outside a
 * page SplWritePrinter expects a settings record: SplCompareSettings decides whether it changes
 * anything, and SplReadSettingsRecord stores it and has SplApplySettings derive flags, group size
 * and output file from it. Inside a page the bytes go to the page file, the job store or, after a
 * pass-through head, straight to the printer stream. The steps share state through the job's flags
 * and sectionSettings, so a comparison has to come before the new record is read in.
 */
#include "spool/intake.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/module_table.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "render/spoolstream/records.h"
#include "spool/control.h"
#include "spool/control_walk.h"
#include "spool/form_registration.h"
#include "spool/job.h"
#include "spool/job_control.h"
#include "spool/job_info.h"
#include "spool/rkp_frame.h"
#include "spool/save_file.h"
#include "spool/settings_file.h"
#include "spool/special_jobs.h"
#include "spool/store_job.h"
#include "spool/work_files.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;
namespace ph = spoolstream::pagehead;
using spoolstream::kSettingsRecordHead;
using spoolstream::kSettingsRecordSize;

namespace {

// Both flags are cleared first, so at most one is set afterwards; bit 0x200 counts only when the
// layout asks for duplex.
void DeriveDuplex(SplJob& job, const jsr::View& v) {
  job.Clear(kManualDuplex | kAutoDuplex);
  if (!(v.U16(jsr::kLayoutFlags) & jsr::kLayoutDuplex)) return;
  if (v.U32(jsr::kJobOptions2760) & 0x200)
    job.Set(kManualDuplex);
  else
    job.Set(kAutoDuplex);
}

void CopyText(char* dst, size_t size, const jsr::View& v, size_t off, size_t maxChars, bool onlyIntoEmpty) {
  if (onlyIntoEmpty && dst[0]) return;
  std::string t = v.Text(off, maxChars + 1);
  if (t.size() > maxChars) t.resize(maxChars);
  // Clearing the whole buffer removes the tail of a longer earlier text, and copying at most size
  // - 1 bytes keeps a terminator.
  std::memset(dst, 0, size);
  std::memcpy(dst, t.data(), std::min(t.size(), size - 1));
}

// The page file is given up only once the output handle, the binding and the stream are all there,
// so a failure before that leaves it in place.
bool SwitchToPassThrough(SplJob& job, const uint8_t* head) {
  if (!job.outputHandle) return false;
  PlaybackBind bind = GetPlaybackBind();
  if (!(bind ? bind(job) : SplBindJobControl(job))) return false;
  OutputStreamOptions o{};
  o.sink = job.outputHandle;
  o.outputLock = job.outputLock;
  OutputStream* s = nullptr;
  if (OutputStreamCreate(&o, &s) != kOutputStreamOk) return false;
  job.printerStream = s;
  // The bytes go straight out and are not kept in a page file, so copies, grouping and reverse
  // order are switched off.
  job.copiesToRepeat = 1;
  job.groupSize = 1;
  job.Clear(kCollatedCopies | kReverseOrder);
  job.Set(kPassThrough);
  // The page file is closed before it is deleted, and the handle is marked invalid so that it is
  // not used again.
  if (job.pageFile != INVALID_HANDLE_VALUE) CloseHandle(job.pageFile);
  job.pageFile = INVALID_HANDLE_VALUE;
  DeleteWorkFile(job, job.pageFileName);
  DeleteWorkFile(job, job.settingsFileName);
  job.passThroughRemaining = static_cast<int32_t>(le::get32(head, 4));
  return true;
}

// The size must match exactly, so a head is recognised only when it arrives as a write of its own.
bool IsPassThroughHead(const uint8_t* b, DWORD size) {
  return size == spoolstream::kPassThroughHeadSize && le::get32(b, 0) == spoolstream::RecPassThrough &&
         std::memcmp(b + 8, spoolstream::kPassThroughMarker, 8) == 0;
}

// The confidential check runs only for a driver whose resource module loads.
bool ResourceModuleLoads(const SplJob& job) {
  if (job.iniPath.empty()) return false;
  HMODULE res = LoadResourceModule(job.iniPath.c_str());
  if (!res) return false;
  FreeLibrary(res);
  return true;
}

// The WSD comment filler of a job start (not for a RAW job, only on a WSD
// port): into the printer stream when one is open, else through a stream made
// for it on the output handle with the output lock.
void WriteStartFiller(SplJob& job) {
  if (job.Has(kRawDatatype) || !IsWsdPort(job)) return;
  const std::vector<uint8_t> b = WsdCommentFiller();
  if (job.printerStream) {
    OutputStreamWrite(job.printerStream, b.data(), static_cast<DWORD>(b.size()));
    return;
  }
  if (!job.outputHandle) return;
  OutputStreamOptions o{};
  o.sink = job.outputHandle;
  o.outputLock = job.outputLock;
  OutputStream* s = nullptr;
  if (OutputStreamCreate(&o, &s) != kOutputStreamOk) return;
  OutputStreamWrite(s, b.data(), static_cast<DWORD>(b.size()));
  OutputStreamClose(s);
}

}  // namespace

void LoadDuplexOrder(SplJob& job) {
  // The default order goes in first and stays whenever the INI path, the module or a large enough
  // resource is lacking.
  SetDefaultDuplexOrder(job);
  if (job.iniPath.empty()) return;
  HMODULE res = LoadResourceModule(job.iniPath.c_str());
  if (!res) return;
  HRSRC r = FindResourceA(res, MAKEINTRESOURCEA(99), MAKEINTRESOURCEA(529));
  if (r && SizeofResource(res, r) >= sizeof job.duplexOrder) {
    HGLOBAL g = LoadResource(res, r);
    const uint8_t* p = g ? static_cast<const uint8_t*>(LockResource(g)) : nullptr;
    // The values are copied out because the resource memory goes away with the module.
    if (p)
      for (size_t i = 0; i < 160; ++i) job.duplexOrder[i] = le::geti16(p, 2 * i);
  }
  FreeLibrary(res);
}

bool SplApplySettings(SplJob& job, std::span<const uint8_t> settings, bool first) {
  jsr::View v(settings);
  le::put32(job.pageHead.data(), ph::kFlags, job.Has(kOrientationOnlyA) ? ph::kFlagOrientationOnly : 0);
  const uint16_t flags = v.U16(jsr::kLayoutFlags);
  if (first) {
    // Copies are repeated here only for collated jobs whose copies the printer does not make.
    // SplReadSettingsRecord has stored the count before this call, so the reset to 1 holds: 3
    // uncollated copies still leave copiesToRepeat at 1.
    if (v.I16(jsr::kCollate) == 1 && !(flags & jsr::kLayoutPrinterCopies)) {
      job.Set(kCollatedCopies);
    } else {
      job.Clear(kCollatedCopies);
      job.copiesToRepeat = 1;
    }
    DeriveDuplex(job, v);
    const uint32_t options = v.U32(jsr::kJobOptions2736);
    if (options & 0x800) job.frame.flags |= kFrameStorageLine;
    job.frame.storageMode = v.U32(jsr::kStorageMode);
    // With this bit on, a password, user ID or job name already in the frame is kept, and only
    // empty ones are filled from the settings.
    const bool keepExisting = v.U8(jsr::kDeviceOptionsByte) & 0x10;
    CopyText(job.frame.password, sizeof job.frame.password, v, jsr::kConfidentialPassword, 7, keepExisting);
    CopyText(job.frame.userId, sizeof job.frame.userId, v, jsr::kConfidentialUserId, 15, keepExisting);
    CopyText(job.frame.jobName, sizeof job.frame.jobName, v, jsr::kConfidentialJobName, 15, keepExisting);
    if (v.U32(jsr::kJobOptions2760) & 0x10) job.frame.flags |= kFramePreview;
  } else if (v.JobFlags() & jsr::kJobFlagStatusUtility) {
    DeriveDuplex(job, v);
  }
  // SplReadSettingsRecord copies the new settings into sectionSettings before calling, so on that
  // path both views show the same record.
  jsr::View section(job.sectionSettings);
  if (section.I16(jsr::kStampMode) != 0 && v.I16(jsr::kStampOption) != 0)
    job.Set2(k2StampMode);
  else
    job.Clear2(k2StampMode);
  if (v.U16(jsr::kLanguageId) != 1041 && (v.U32(jsr::kSaveToFile) & 1) && v.U16(jsr::kSaveToFileKind) == 1 &&
      v.U32(jsr::kSaveToFile4060) == 4)
    job.Set2(k2GroupCopy);
  else
    job.Clear2(k2GroupCopy);
  // The group size is worked out afresh for each record, so nothing of an earlier layout remains.
  job.groupSize = 1;
  job.Clear(kBooklet | kBookletSubsets);
  if (flags & jsr::kLayoutPageLayout) {
    switch (v.U16(jsr::kLayoutKind)) {
      case 1: job.groupSize = 2; break;
      case 2:
        job.Set(kBooklet);
        job.bookletBinding = v.U16(jsr::kBookletBinding);
        if (v.U32(jsr::kJobOptions2760) & 1) {
          job.Set(kBookletSubsets);
          // This size comes unchecked from the settings and may be 0, which is why the group count
          // in SplReadSettingsRecord guards its divisor.
          job.groupSize = v.U16(jsr::kBookletSubsetSize);
        } else {
          job.groupSize = 2;
        }
        break;
      case 3: job.groupSize = 4; break;
      default: job.groupSize = 1; break;
    }
  }
  // Automatic duplex needs two sides for each sheet: four pages per side make a group of 8. A
  // booklet subset size is taken as it stands.
  if (job.Has(kAutoDuplex) && !job.Has(kBookletSubsets)) job.groupSize *= 2;
  // An arranger job opens no file here. For the others this has to precede the file-output test
  // below, since making a form file turns that flag on. A form file is made only while file output
  // is still off.
  if (!job.arranger) {
    if (v.U16(jsr::kFormJob) == 2 && !job.Has(kFileOutput)) {
      if (!SplRegisterForm(job, settings)) return false;
    } else if (!SplOpenSaveFile(job, settings)) {
      return false;
    }
  }
  if (job.Has(kFileOutput)) {
    // The file gets the pages once, in order.
    job.copiesToRepeat = 1;
    job.Clear(kCollatedCopies | kReverseOrder);
  }
  return true;
}

bool SplReadSettingsRecord(SplJob& job, std::span<const uint8_t> record, bool first) {
  if (record.size() < kSettingsRecordSize) return false;
  auto settings = record.subspan(kSettingsRecordHead, jsr::kSize);
  if (!job.Has(kOrientationOnlyA)) {
    // Closes the running group. groupSize still belongs to the previous settings, because
    // SplApplySettings runs later: 5 pages and 3 blanks in groups of 4 add 8 pages and 2 groups.
    // An orientation-only change skips this and goes on with the same group.
    job.totalPages += job.groupPages + job.blankPages;
    if (job.groupPages) job.groups += (job.groupPages + job.blankPages) / (job.groupSize ? job.groupSize : 1);
    job.groupPages = 0;
    job.blankPages = 0;
  }
  {
    // Copied under the job's mutex, so another thread that takes it cannot see a half-written
    // block.
    std::lock_guard<std::mutex> l(job.mutex);
    std::copy(settings.begin(), settings.end(), job.sectionSettings.begin());
  }
  jsr::View v(settings);
  if (first) {
    // A count of 0 or less becomes 1.
    job.copiesToRepeat = std::max<int16_t>(1, v.I16(jsr::kCopies));
    if (v.U16(jsr::kLayoutFlags) & jsr::kLayoutReverse)
      job.Set(kReverseOrder);
    else
      job.Clear(kReverseOrder);
    if (v.I16(jsr::kStampsOn) != 0)
      job.Set(kStampsOn);
    else
      job.Clear(kStampsOn);
    if (v.U8(jsr::kStampFirstPageByte) & 0x4)
      job.Set(kStampFirstPageOnly);
    else
      job.Clear(kStampFirstPageOnly);
  }
  le::put16(job.pageHead.data(), ph::kWord960, v.U16(jsr::kWord2868));
  // Runs before the settings file is written, so a job whose output cannot be opened leaves no new
  // settings file behind.
  if (!SplApplySettings(job, settings, first)) return false;
  std::memcpy(job.pageHead.data() + ph::kStampRecord, settings.data() + jsr::kStampRecord, ph::kStampRecordSize);
  std::string path;
  if (!WriteSettingsFile(job, settings, &path)) return false;
  job.settingsFileName = path;
  std::string name = BaseName(path);
  std::memset(job.pageHead.data() + ph::kSettingsFile, 0, ph::kSettingsFileSize);
  // The page head holds only the base name, cut if needed so that the field ends in a zero byte.
  std::memcpy(job.pageHead.data() + ph::kSettingsFile, name.data(), std::min(name.size(), ph::kSettingsFileSize - 1));
  LoadDuplexOrder(job);
  return true;
}

// Returns 0 when the record changes nothing that matters; any other value makes SplWritePrinter
// start a new section. It also sets or clears the job's orientation-only flag, which the caller
// tests right afterwards, so it is more than a plain comparison.
int SplCompareSettings(SplJob& job, std::span<const uint8_t> nextSpan) {
  jsr::View cur(job.sectionSettings), next(nextSpan);
  auto eq16 = [&](size_t off) { return cur.U16(off) == next.U16(off); };
  auto eq32 = [&](size_t off) { return cur.U32(off) == next.U32(off); };
  auto eqBytes = [&](size_t off, size_t len) {
    auto a = cur.Bytes(off, len), b = next.Bytes(off, len);
    // Comparing the lengths first keeps the element comparison within both ranges.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  };
  const bool statusUtility = cur.JobFlags() & jsr::kJobFlagStatusUtility;
  const bool nextStatusUtility = next.JobFlags() & jsr::kJobFlagStatusUtility;
  const bool orientationChanged = !eq16(jsr::kOrientation);
  // 2 stands for a page merely turned: the orientation differs and both size pairs are swapped, as
  // from 2100, 2970 to 2970, 2100. Any other difference in the four sizes gives 1.
  int result = 0;
  // 1. Sizes.
  if (orientationChanged && cur.U32(4) == next.U32(8) && cur.U32(8) == next.U32(4) && cur.U32(12) == next.U32(16) &&
      cur.U32(16) == next.U32(12))
    result = 2;
  else if (!eq32(4) || !eq32(8) || !eq32(12) || !eq32(16))
    result = 1;
  bool diff = false;
  // 2. Paper, colour, resolution and layout.
  const uint16_t flags = cur.U16(jsr::kLayoutFlags);
  // The layout kind counts only while page layout is on, so a leftover kind in an unused field
  // makes no difference.
  auto layoutInForce = [](const jsr::View& v) {
    return (v.U16(jsr::kLayoutFlags) & jsr::kLayoutPageLayout) ? v.U16(jsr::kLayoutKind) : 0;
  };
  for (size_t off : {jsr::kColor, jsr::kPaperCode, size_t{652}, size_t{654}, size_t{660}, size_t{656}, size_t{646},
                     jsr::kPaperSource})
    diff |= !eq16(off);
  diff |= layoutInForce(cur) != layoutInForce(next);
  // For status-utility jobs bit 0x10 of the layout flags is left out of the comparison.
  const uint16_t mask = statusUtility ? static_cast<uint16_t>(~0x10) : 0xFFFF;
  diff |= (cur.U16(jsr::kLayoutFlags) & mask) != (next.U16(jsr::kLayoutFlags) & mask);
  // 3. Scale, duplex and booklet words.
  if (flags & jsr::kLayoutScale) diff |= !eq16(jsr::kScalePercent) || !eq16(jsr::kScaleMax);
  // These words are compared only while duplex is on in the current settings. Turning it on is
  // already caught by the flags compared above.
  if (flags & jsr::kLayoutDuplex) {
    // Word 688 is allowed to differ when the page is turned; otherwise a turned page could not
    // pass as an orientation-only change.
    if (!orientationChanged) diff |= !eq16(jsr::kDuplexWord688);
    diff |= !eq16(jsr::kDuplexWord690) || !eq16(jsr::kDuplexWord692);
    if (job.Has(kBooklet)) {
      diff |= !eq16(jsr::kBookletBinding);
      if (job.Has(kBookletSubsets)) diff |= !eq16(jsr::kBookletSubsetSize);
    }
  }
  // 4. Words 694-702 and the form words.
  for (size_t off = 694; off <= 702; off += 2) diff |= !eq16(off);
  if (cur.U16(jsr::kFormJob) != 0) diff |= !eq32(jsr::kFormNumber) || !eq16(708) || !eq16(710);
  // 5. The save-to-file block.
  if (cur.U16(jsr::kLanguageId) != 1041) diff |= !eqBytes(jsr::kSaveToFile, jsr::kSaveToFileEnd - jsr::kSaveToFile);
  // 6. Further words.
  for (size_t off : {2868, 2814, 2816, 2818}) diff |= !eq16(off);
  // The current value of word 2868 picks the words that matter. A change of that word itself has
  // already counted, so the new value need not be looked at.
  if (cur.U16(2868) == 1) diff |= !eqBytes(2820, 48) || !eq16(2870) || !eq16(2872);
  if (cur.U16(2868) == 2)
    for (size_t off : {2874, 2876, 2884, 2888}) diff |= !eq16(off);
  diff |= !eq32(jsr::kJobOptions2736) || !eq16(2742) || !eq16(2882);
  if (cur.U16(jsr::kPlaybackFlags) & 0x8000) diff |= !eq16(2744);
  if (cur.U16(jsr::kMediaWord) == 302) diff |= !eq16(2748);
  diff |= !eq16(2752);
  if (cur.U32(jsr::kJobOptions2760) & 0x2) diff |= !eq16(2756);
  // Bit 0x10000 is masked out for status-utility jobs here and handled on its own in step 7.
  const uint32_t optMask = statusUtility ? ~0x10000u : ~0u;
  diff |= (cur.U32(jsr::kJobOptions2760) & optMask) != (next.U32(jsr::kJobOptions2760) & optMask);
  for (size_t off : {2776, 2780, 2782}) diff |= !eq16(off);
  // Any difference found in steps 2 to 6 also overrides a 2, so a turned page with other changes
  // becomes an ordinary section change.
  if (diff) result = 1;
  // 7. Orientation only.
  const bool duplexOn = flags & jsr::kLayoutDuplex;
  // Only a turned page without page layout, in a group that has had no other change, is marked
  // orientation-only. Otherwise the 2 stays and the caller treats it as a full change.
  if (result == 2 && layoutInForce(cur) == 0 && !job.Has2(k2ChangeInGroup)) {
    result = 1;
    job.Set(kOrientationOnly);
  } else {
    job.Clear(kOrientationOnlyA);
    // A flip of the masked bit makes a new section after all, and outside duplex it is marked
    // orientation-only, so the group goes on.
    if (statusUtility && result != 1 &&
        ((cur.U32(jsr::kJobOptions2760) ^ next.U32(jsr::kJobOptions2760)) & 0x10000)) {
      result = 1;
      if (!duplexOn) job.Set(kOrientationOnly);
    }
  }
  // 8. Status-utility jobs in duplex.
  const bool evenGroup = (job.groupPages + job.blankPages) % 2 == 0;
  if (nextStatusUtility && job.Has(kOrientationOnlyA) && duplexOn && evenGroup) {
    const int16_t w = cur.I16(jsr::kDuplexWord688);
    // At an even page count the mark survives only if word 688 is unchanged and is none of 0, 1
    // and 2: 3 followed by 3 keeps it, 1 followed by 1 drops it.
    if (!(w == next.I16(jsr::kDuplexWord688) && w != 0 && w != 1 && w != 2)) job.Clear(kOrientationOnly);
  }
  // 9.
  if (result == 0 && statusUtility && duplexOn && evenGroup) result = 1;
  return result;
}

// The order of the tests matters: raw capture comes before everything else, then the arranger's
// page data, then the failed states, and only then is the write read as a settings record or page
// data.
BOOL SplWritePrinter(SplJob* job, const void* buffer, DWORD size, DWORD* written) {
  DWORD dummy = 0;
  if (!written) written = &dummy;
  *written = 0;
  if (!job) return FALSE;
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  if (size && !b) return FALSE;
  if (job->Has(kRawCapture)) {
    if (job->captureFd < 0) return FALSE;
    size_t done = 0;
    // write may take only part of the buffer, so the loop goes on until all of it is out.
    while (done < size) {
      ssize_t r = ::write(job->captureFd, b + done, size - done);
      if (r <= 0) return FALSE;
      done += static_cast<size_t>(r);
    }
    *written = size;
    return TRUE;
  }
  if (job->arranger && job->Has(kInPage)) {
    if (!StoreWrite(*job, b, size)) return FALSE;
    *written = size;
    return TRUE;
  }
  // An arranger job reports its failure to the writer, whereas the test below lets other failed
  // jobs run on.
  if (job->arranger && job->Has(kFailed)) return FALSE;
  // The data is dropped but reported as written, so the writer carries on to the end of the job
  // without an error.
  if (job->Has(kFailed) || job->Has(kStopAfterPage)) {
    *written = size;
    return TRUE;
  }
  if (!job->Has(kInPage)) {
    // Outside a page: one whole settings record, never read past the block.
    if (size < kSettingsRecordSize || b[1] != 0) return FALSE;
    // The record and its extra bytes must arrive in one write. The count reported back is their
    // length rounded up to 4, or the write's size if that is smaller, so a longer write is only
    // partly taken.
    const uint16_t extra = le::get16(b, 2);
    if (size < kSettingsRecordSize + extra) return FALSE;
    auto record = std::span<const uint8_t>(b, kSettingsRecordSize);
    const uint8_t kind = b[0];
    jsr::View settings(record.subspan(kSettingsRecordHead));
    if (kind != spoolstream::RecJobSettings && kind != spoolstream::RecSectionSettings) return FALSE;
    if (job->arranger || (settings.JobFlags() & jsr::kJobFlagArranger)) {
      // Jobs for the job arranger go to the job exchange store; every
      // settings change counts as one before any page.
      if (!job->arranger && kind != spoolstream::RecJobSettings) return FALSE;
      job->arranger = true;
      if (!SplReadSettingsRecord(*job, record, true)) return FALSE;
      if (kind == spoolstream::RecJobSettings)
        std::copy(record.begin() + kSettingsRecordHead, record.end(), job->headerSettings.begin());
      if (kind == spoolstream::RecJobSettings && (settings.JobFlags() & jsr::kJobFlagStatusUtility))
        SplStartStatusUtility(*job);
      if (!StoreSettingsRecord(*job, record, kind)) return FALSE;
      *written = static_cast<DWORD>(std::min<size_t>(size, spoolstream::AlignUp4(kSettingsRecordSize + extra)));
      return TRUE;
    }
    // Before any page a section record simply replaces the job's settings. Once pages or control
    // data exist, it becomes a change in mid-job.
    const bool pagesRecorded = job->pagesEnded.load() > 0 || job->groupPages > 0 || job->control.open();
    if (kind == spoolstream::RecJobSettings) {
      if (!SplReadSettingsRecord(*job, record, true)) return FALSE;
      std::copy(record.begin() + kSettingsRecordHead, record.end(), job->headerSettings.begin());
    } else if (pagesRecorded) {
      if (SplCompareSettings(*job, record.subspan(kSettingsRecordHead)) == 0) {
        *written = static_cast<DWORD>(std::min<size_t>(size, spoolstream::AlignUp4(kSettingsRecordSize + extra)));
        return TRUE;  // the change is dropped
      }
      const bool pending = job->Has(kSectionPending);
      if (!job->Has(kOrientationOnlyA)) {
        // Set before the group is closed; it also keeps a later turned page from counting as
        // orientation-only in SplCompareSettings.
        job->Set2(k2ChangeInGroup);
        // Only a booklet without manual duplex, and with no section pending, has its sheet group
        // flushed; every other case is padded.
        bool ok = (pending || !job->Has(kBooklet) || job->Has(kManualDuplex)) ? SplPadGroup(*job)
                                                                               : SplFlushSheetGroup(*job);
        if (!ok) return FALSE;
      }
      // A section still pending is replaced by this one, so its settings file goes. This has to
      // happen before SplReadSettingsRecord overwrites the file name.
      if (pending) DeleteWorkFile(*job, job->settingsFileName);
      if (!SplReadSettingsRecord(*job, record, false)) return FALSE;
      job->Set(kSectionPending);
      if (job->Has(kManualDuplex) && job->Has(kBooklet)) {
        const uint8_t seven = kOpSection;
        if (!SplAppendControl(*job, &seven, 1, kTargetGroup)) return FALSE;
      }
    } else {
      // The record counts as the first one, so copies, collating and the confidential texts are
      // taken over again, and headerSettings follows.
      DeleteWorkFile(*job, job->settingsFileName);
      if (!SplReadSettingsRecord(*job, record, true)) return FALSE;
      std::copy(record.begin() + kSettingsRecordHead, record.end(), job->headerSettings.begin());
    }
    if (kind == spoolstream::RecJobSettings) {
      if (settings.JobFlags() & jsr::kJobFlagStatusUtility) SplStartStatusUtility(*job);
      if ((settings.U8(jsr::kDeviceOptionsByte) & 0x10) && ResourceModuleLoads(*job)) {
        WriteStartFiller(*job);
        // A refused password cancels the spooler job: the rest is dropped.
        auto check = SplCheckConfidentialJob(*job, record.subspan(kSettingsRecordHead));
        // Only a cancel that itself failed is reported as an error; with any other result the
        // record counts as taken.
        if (check == ConfidentialCheck::CancelFailed) return FALSE;
      }
    }
    *written = static_cast<DWORD>(std::min<size_t>(size, spoolstream::AlignUp4(kSettingsRecordSize + extra)));
    return TRUE;
  }
  // Inside a page.
  if (job->Has(kPassThrough)) {
    if (job->passThroughRemaining > 0) {
      // No more than the announced bytes are taken, and the smaller count is reported: with 100
      // remaining, a write of 300 returns 100. The writer has to hand in the rest again.
      DWORD n = std::min<DWORD>(size, static_cast<DWORD>(job->passThroughRemaining));
      if (!OutputStreamWrite(job->printerStream, b, n)) {
        job->Set(kFailed);
        return FALSE;
      }
      job->passThroughRemaining -= static_cast<int32_t>(n);
      *written = n;
      return TRUE;
    }
    // With no bytes outstanding, a new head starts the next run; any other data here is dropped
    // and reported as written.
    if (IsPassThroughHead(b, size)) job->passThroughRemaining = static_cast<int32_t>(le::get32(b, 4));
    *written = size;
    return TRUE;
  }
  // The first head inside a page switches the job over; the branch above then handles the page
  // data that follows.
  if (IsPassThroughHead(b, size)) {
    if (!SwitchToPassThrough(*job, b)) return FALSE;
    *written = size;
    return TRUE;
  }
  if (!WriteAll(job->pageFile, b, size)) {
    // Marks the job as failed, so later writes are accepted and dropped instead of adding to an
    // incomplete page file.
    job->Set(kFailed);
    return FALSE;
  }
  *written = size;
  return TRUE;
}

}  // namespace zv::spl
