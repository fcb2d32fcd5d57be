#include "arrange/app/job_intake.h"

#include <cstdio>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "render/spoolstream/job_settings.h"

namespace zv::arr {

namespace {

constexpr UINT kTextArriving = 10015, kTextReady = 10012;
constexpr size_t kDocumentNameBytes = 128;  // 63 characters and the terminator
constexpr uint32_t kMixed = 257;
constexpr int32_t kMixedOrientation = 3;

std::u16string DocumentName(IntakeStore& store, const std::string& key) {
  char16_t name[kDocumentNameBytes / 2] = {};
  if (!store.FindJobDocumentName(key.c_str(), name, sizeof name)) return {};
  name[kDocumentNameBytes / 2 - 1] = 0;
  return name;
}

}  // namespace

int32_t IntakePagesPerSheet(const JobPageInfo& info) {
  if (!(info.LayoutFlags & spoolstream::jsr::kLayoutPageLayout)) return 1;
  if (info.NupKind == 1 || info.NupKind == 2) return 2;
  return info.NupKind == 3 ? 4 : 0;
}

int32_t IntakeDuplex(const JobPageInfo& info, bool duplexCapable) {
  if (!duplexCapable || !(info.LayoutFlags & spoolstream::jsr::kLayoutDuplex)) return 0;
  return info.DuplexKind <= 2 ? info.DuplexKind + 1 : 0;
}

int32_t IntakeOrientation(uint16_t orientation) { return orientation == 1 || orientation == 2 ? orientation : 0; }

int32_t IntakeLayoutOrder(uint16_t order) {
  if (order == 0 || order == 1 || order == 3) return 0;
  if (order == 2) return 2;
  if (order == 4 || order == 5) return 4;
  return order == 6 ? 6 : -1;
}

int32_t IntakePageLayoutOrder(uint16_t order, int32_t jobPagesPerSheet, int32_t jobOrder) {
  const int32_t mapped = IntakeLayoutOrder(order);
  if (jobPagesPerSheet == 2) return order >= 4 && order <= 6 ? mapped : jobOrder;
  if (jobPagesPerSheet == 4) return order <= 3 ? mapped : jobOrder;
  return mapped;
}

uint32_t IntakePageFlags(uint16_t orientation, uint16_t paper) {
  uint32_t flags = orientation == 2 ? kPageOwnLandscape : 0;
  if (paper == 9) flags |= 0x80;
  if (paper == 12) flags |= 0x40;
  if (paper == 13) flags |= 0xC0;
  return flags;
}

std::u16string IntakeDateText(const SYSTEMTIME& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u %02u/%02u/%02u", unsigned(t.wHour % 100), unsigned(t.wMinute % 100),
                unsigned(t.wSecond % 100), unsigned(t.wMonth % 100), unsigned(t.wDay % 100), unsigned(t.wYear % 100));
  return MbToU16(text);
}

std::u16string IntakePageName(const std::u16string& word, int page, const std::u16string& document) {
  return word + u" " + MbToU16(std::to_string(page)) + u" (" + document + u")";
}

void JobIntake::PollJobStore() {
  // Nothing arriving, nothing waiting: the ready state follows the list.
  const uint32_t spooling = store_.GetStoreSpoolWord();
  if (spooling == 0 && store_.GetStoreState() != 1) {
    view_.SetReady(view_.JobListCount() > 0 ? 1 : 0, false);
    return;
  }
  view_.ShowStatus(kTextArriving);
  view_.SetReady(0, true);
  // The hook still writing: busy until a later tick finds it done.
  if (store_.GetStoreState() != 1) return;

  intake_ = true;
  std::set<std::u16string> held, tried;
  for (const CJobData* j = pool_.GetFirstJob(); j; j = CJobData::NextJob(j)) held.insert(j->FileNames().third);
  bool added = false;
  int scanned = 0;
  // Until the store lists no job beyond those looked at: each round a fresh
  // look at the store's files, which catches jobs closed meanwhile.
  for (;;) {
    store_.BeginPass();
    const int count = store_.CountStoreJobs();
    for (int n = scanned + 1; n <= count; ++n) {
      std::string key;
      if (!store_.GetStoreListEntry(n, &key) || key.empty()) continue;
      const std::u16string k = MbToU16(key);
      if (held.count(k) || !tried.insert(k).second) continue;
      if (TakeJob(n, key)) {
        held.insert(k);
        added = true;
      }
    }
    store_.EndPass();
    if (count <= scanned) break;
    scanned = count;
  }
  if (added) view_.JobsAdded();
  store_.SetStoreState(0);
  intake_ = false;

  if (store_.GetStoreSpoolWord() != 0) return;  // another job is being written
  view_.ShowStatus(kTextReady);
  view_.HookIdle();
  view_.SetReady(1, true);
}

bool JobIntake::TakeJob(int n, const std::string& key) {
  JobPageInfo info{};
  if (!store_.ReadJobPageInfo(n, &info, 1)) return false;
  std::string firstSettings, pageList;
  store_.GetJobPageSettingsName(n, &firstSettings, 1);
  store_.GetStoreJobFileName(n, &pageList);
  const int pages = store_.CountJobPages(n);
  JobSettings js;
  js.pagesPerSheet = IntakePagesPerSheet(info);
  js.resolution = info.Resolution;
  js.pageCount = pages;
  js.layoutOrder = IntakeLayoutOrder(info.LayoutOrder);
  js.colorMode = info.ColorMode;
  js.paperSize = info.PaperSize;
  js.orientation = IntakeOrientation(info.Orientation);
  js.duplex = IntakeDuplex(info, duplexCapable_);
  js.documentName = DocumentName(store_, key);
  SYSTEMTIME now{};
  if (clock_)
    clock_(&now);
  else
    GetLocalTime(&now);
  js.dateText = IntakeDateText(now);
  const JobFileNames names{MbToU16(pageList), MbToU16(firstSettings), MbToU16(key)};
  const int index = pool_.AddJob(&js, &names);
  CJobData* job = index > 0 ? pool_.FindJobByIndex(uint32_t(index)) : nullptr;
  // A job that cannot be made is tried again by a later pass.
  if (!job) return false;
  uint32_t paper = js.paperSize;
  int32_t orientation = js.orientation;
  for (int p = 1; p <= pages; ++p) {
    // A summary that cannot be read keeps the values of the page before.
    store_.ReadJobPageInfo(n, &info, p);
    JobSettings ps;
    ps.pagesPerSheet = js.pagesPerSheet;
    ps.resolution = js.resolution;
    ps.pageCount = js.pageCount;
    ps.pageNumber = p;
    ps.layoutOrder = IntakePageLayoutOrder(info.LayoutOrder, js.pagesPerSheet, js.layoutOrder);
    ps.colorMode = js.colorMode;
    ps.paperSize = info.PaperSize;
    ps.orientation = IntakeOrientation(info.Orientation);
    ps.duplex = js.duplex;
    ps.dateText = js.dateText;
    ps.pageFlags = IntakePageFlags(info.Orientation, info.PaperSize);
    if (paper != kMixed && paper != ps.paperSize) {
      job->SetPaperSize(kMixed);
      paper = kMixed;
    }
    if (orientation != kMixedOrientation && orientation != ps.orientation) {
      job->SetOrientation(kMixedOrientation);
      orientation = kMixedOrientation;
    }
    std::string settings, pageFile;
    store_.GetJobPageSettingsName(n, &settings, p);
    store_.GetJobPageFileName(n, p, &pageFile);
    ps.documentName = IntakePageName(pageWord_, p, DocumentName(store_, key));
    const JobFileNames pn{MbToU16(settings), MbToU16(pageFile), u""};
    job->AppendPage(&ps, &pn);
  }
  return true;
}

}  // namespace zv::arr
