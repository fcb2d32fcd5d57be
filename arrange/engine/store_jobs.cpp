/*
 * Reads one job out of the store and puts it into the pool. ReadStoreJob gathers names and page
 * summaries through the reader; AddStoreJobToPool maps each summary to pool settings and adds the
 * job first, because its pages are appended to the job node. The two share nothing but the
 * StoreJob passed between them.
 */
#include "arrange/engine/store_jobs.h"

#include "platform/base/strings.h"
#include "render/spoolstream/job_settings.h"

namespace zv::arr {

namespace {

constexpr size_t kDocumentNameBuffer = 128;  // bytes: 63 characters and the terminator

// The page's values as the pool keeps them, mapped as the job intake maps
// them (which also refines them: mixed sizes, own landscape, the printer's
// duplex capability, the second step of the layout order, the dates).
int32_t LayoutOrderOf(uint16_t order) {
  if (order == 0 || order == 1 || order == 3) return 0;
  if (order == 2) return 2;
  if (order == 4 || order == 5) return 4;
  return order == 6 ? 6 : -1;
}

JobSettings SettingsOf(const JobPageInfo& info) {
  JobSettings s;
  s.paperSize = info.PaperSize;
  s.orientation = info.Orientation;
  s.colorMode = info.ColorMode;
  s.resolution = info.Resolution;
  const bool nup = info.LayoutFlags & spoolstream::jsr::kLayoutPageLayout;
  // Without the page-layout flag it is one page a sheet whatever the kind says; with it, kind 3
  // gives 4, kinds 1 and 2 give 2, and any other kind 0.
  s.pagesPerSheet = !nup ? 1 : info.NupKind == 3 ? 4 : (info.NupKind == 1 || info.NupKind == 2) ? 2 : 0;
  s.layoutOrder = LayoutOrderOf(info.LayoutOrder);
  const bool duplex = info.LayoutFlags & spoolstream::jsr::kLayoutDuplex;
  // Kinds 0 to 2 become 1 to 3, because 0 stands for no duplex here; a kind of 5 gives 0 as well.
  s.duplex = duplex && info.DuplexKind <= 2 ? info.DuplexKind + 1 : 0;
  s.paperSource = 263;
  s.copies = 1;
  // A page's own landscape and the paper class of its sheet.
  s.pageFlags = info.Orientation == 2 ? kPageOwnLandscape : 0;
  if (info.PaperSize == 9) s.pageFlags |= 0x80;
  if (info.PaperSize == 12) s.pageFlags |= 0x40;
  if (info.PaperSize == 13) s.pageFlags |= 0xC0;
  return s;
}

}  // namespace

bool ReadStoreJob(StoreReader& reader, int number, StoreJob* job) {
  // Filled locally and moved out at the end, so *job is unchanged when the result is false.
  StoreJob j;
  j.number = number;
  StoreJobPage first;
  first.infoRead = reader.ReadJobPageInfo(number, &first.info, 1);
  reader.GetJobPageSettingsName(number, &first.settingsFile, 1);
  if (!reader.GetStoreJobFileName(number, &j.pageList) || !reader.GetStoreListEntry(number, &j.key)) return false;
  const int pages = reader.CountJobPages(number);
  char16_t name[kDocumentNameBuffer / 2] = {};
  if (reader.FindJobDocumentName(j.key.c_str(), name, sizeof name)) j.document = name;
  for (int p = 1; p <= pages; ++p) {
    StoreJobPage page;
    page.infoRead = reader.ReadJobPageInfo(number, &page.info, p);
    reader.GetJobPageSettingsName(number, &page.settingsFile, p);
    reader.GetJobPageFileName(number, p, &page.pageFile);
    // A page is kept even if its summary could not be read; infoRead tells, and the page numbering
    // stays whole.
    j.pages.push_back(std::move(page));
  }
  *job = std::move(j);
  return true;
}

int AddStoreJobToPool(CPooledJob& pool, const StoreJob& job) {
  // The job takes its settings from its first page, or from a default summary if it has none.
  JobSettings js = SettingsOf(job.pages.empty() ? JobPageInfo{} : job.pages.front().info);
  js.documentName = job.document;
  js.pageCount = static_cast<int32_t>(job.pages.size());
  const std::u16string firstSettings = job.pages.empty() ? u"" : MbToU16(job.pages.front().settingsFile);
  JobFileNames names{MbToU16(job.pageList), firstSettings, MbToU16(job.key)};
  const int index = pool.AddJob(&js, &names);
  CJobData* added = index > 0 ? pool.FindJobByIndex(static_cast<uint32_t>(index)) : nullptr;
  if (!added) return index;
  int number = 0;
  for (const StoreJobPage& p : job.pages) {
    JobSettings ps = SettingsOf(p.info);
    ps.pageNumber = ++number;
    ps.documentName = job.document;
    // A page's names are settings file and then page file, whereas the job's start with the page
    // list.
    JobFileNames pn{MbToU16(p.settingsFile), MbToU16(p.pageFile), u""};
    added->AppendPage(&ps, &pn);
  }
  return index;
}

}  // namespace zv::arr
