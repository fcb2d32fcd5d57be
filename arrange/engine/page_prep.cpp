/*
 * Reworks a page's two work files, the settings file and the page record file, through a common
 * walk that copies records and edits some on the way. Settings are walked first, because the
 * scaled sheet size found there decides how far the page content must be shifted. Results gather
 * in SpoolRecordFile objects and are committed only after the walks succeed. The functions that
 * take a page or a work folder turn bare names into full paths and supply unique new files.
 * AddPageToPrintJob chains them: turn or rotate, then rescale to the paper, then append.
 */
#include "arrange/engine/page_prep.h"

#include <cmath>
#include <filesystem>

#include "arrange/engine/context.h"
#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/record_walk.h"
#include "arrange/engine/settings_files.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/records.h"

namespace zv::arr {

namespace ss = zv::spoolstream;

namespace {

// Field offsets count from behind the first four bytes of a record, so Dword(rec, 4) reads bytes 8
// to 11, lowest byte first.
uint32_t Dword(const uint8_t* rec, size_t off) { return le::get32(rec, 4 + off); }
void Dword(uint8_t* rec, size_t off, uint32_t v) { le::put32(rec, 4 + off, v); }
uint16_t Word(const uint8_t* rec, size_t off) { return le::get16(rec, 4 + off); }
void Word(uint8_t* rec, size_t off, uint16_t v) { le::put16(rec, 4 + off, v); }

// Drops the fraction, so 101 at scale 0.5 gives 50. A negative product, or one too large for 32
// bits, gives 0, which keeps the cast defined.
uint32_t Scaled(uint32_t v, double scale) {
  const double s = std::trunc(v * scale);
  return s >= 0 && s <= 4294967295.0 ? static_cast<uint32_t>(s) : 0;
}

// A settings file walked into `out`: the signature, then each settings
// record handed to `edit`, other records copied.
template <typename Edit>
bool WalkSettings(SpoolRecordFile& src, SpoolRecordFile& out, Edit edit) {
  if (!CopyFileHead(src, out, ss::pagehead::kSignatureSize)) return false;
  return WalkRecords(src, [&](uint8_t kind, bool known, SpoolRecordFile& s, size_t length) {
    auto rec = s.Take(length);
    // The position is taken before the write, so that the edit below lands on the copy in the
    // output and the source bytes stay as they were.
    const uint64_t at = out.GetPosition();
    out.Write(rec);
    // A settings record shorter than the full size is copied unedited, since the edits reach
    // fields deep inside it.
    if (known && (kind == ss::RecJobSettings || kind == ss::RecSectionSettings) && length >= ss::kSettingsRecordSize)
      edit(out.MutableBytes(at, length));
    return true;
  });
}

// The page file walked through the record transforms into `out`.
bool WalkPage(SpoolRecordFile& src, SpoolRecordFile& out, const PageTransform& t) {
  out.Reserve(static_cast<size_t>(src.GetLength()));
  if (!CopyFileHead(src, out, ss::pagehead::kSize)) return false;
  return WalkRecords(src, [&](uint8_t kind, bool, SpoolRecordFile& s, size_t length) {
    return TransformPageRecords(kind, s, length, out, t);
  });
}

// Both files written whole, or neither left under its new name.
bool CommitPair(SpoolRecordFile& settings, const std::string& settingsPath, SpoolRecordFile& page,
                const std::string& pagePath) {
  // The page file goes first: if it fails there is nothing to undo, and if the settings file fails
  // after it the page file is taken away again.
  if (!page.Commit(pagePath)) return false;
  if (settings.Commit(settingsPath)) return true;
  std::error_code ec;
  std::filesystem::remove(MapPath(std::string_view(pagePath)), ec);
  return false;
}

// Bit 0x8 of the flag word and the value at 682 go together, so the value is zeroed only when the
// bit was set; bit 0x10 is cleared in either case. A word of 0x1a becomes 0x2.
void ClearNupAndTurn(uint8_t* rec) {
  uint16_t f = Word(rec, 658);
  if (f & 0x8) {
    Word(rec, 682, 0);
    f = static_cast<uint16_t>(f & ~0x8u);
  }
  Word(rec, 658, static_cast<uint16_t>(f & ~0x10u));
}

// Errors are dropped, because this only clears up after a failure that the caller already reports.
void RemovePageWorkFile(const std::u16string& path) {
  std::error_code ec;
  std::filesystem::remove(MapPath(std::u16string_view(path)), ec);
}

}  // namespace

namespace {

// The transform of TransformPageFile from the sources s and p into so and
// po, nothing written.
bool TransformPageRecordsInto(SpoolRecordFile& s, SpoolRecordFile& p, SpoolRecordFile& so, SpoolRecordFile& po,
                              double angle, double scale, int resolution, bool fit) {
  // Filled by the settings walk and needed by the page shift below, so the settings must be walked
  // before the page. With several settings records the last one counts.
  uint32_t W = 0, H = 0;
  if (!WalkSettings(s, so, [&](uint8_t* rec) {
        W = Scaled(Dword(rec, 4), scale);
        H = Scaled(Dword(rec, 8), scale);
        Dword(rec, 4, W);
        // The second size pair, at 12 and 16, takes the scaled values of the first pair rather
        // than its own scaled ones.
        Dword(rec, 12, W);
        Dword(rec, 8, H);
        Dword(rec, 16, H);
        ClearNupAndTurn(rec);
      }))
    return false;
  // A size of zero counts as 1, so that the divisions below stay defined.
  const double w = W ? W : 1, h = H ? H : 1;
  fit = fit && angle != 0 && angle != 180;
  PageTransform t;
  t.scale = scale;
  t.resolution = static_cast<uint16_t>(resolution);
  t.angle = angle;
  // A half turn about the origin puts the content on the negative side of both axes; shifting by
  // the whole width and height brings it back onto the sheet.
  if (angle == 180 || ((angle == 90 || angle == -90) && !fit)) {
    t.angle = 180;
    t.dx = w;
    t.dy = h;
  } else if (angle == 90 || angle == -90) {
    t.angle = angle;
    // The turned page must fit a sheet that keeps its own shape, so it shrinks by short side over
    // long side and is centred along the long side. For a 200 by 100 sheet at scale 1 the factor
    // is 0.5 and the turned page measures 50 by 100. It then covers 75 to 125 across, which is why
    // dx is 125 for 90 degrees and 75 for -90.
    if (w > h) {
      t.scale = scale * h / w;
      t.dx = angle == 90 ? w / 2 + h * h / (2 * w) : w / 2 - h * h / (2 * w);
      t.dy = angle == 90 ? 0 : h;
    } else {
      // The same with the axes exchanged: a 100 by 200 sheet gives factor 0.5, and dy is 75 for 90
      // degrees and 125 for -90. A square sheet comes here too and keeps its scale.
      t.scale = scale * w / h;
      t.dx = angle == 90 ? w : 0;
      t.dy = angle == 90 ? h / 2 - w * w / (2 * h) : h / 2 + w * w / (2 * h);
    }
  }
  return WalkPage(p, po, t);
}

bool TransformPageRecordsInto(const std::string& settingsPath, const std::string& pagePath, SpoolRecordFile& so,
                              SpoolRecordFile& po, double angle, double scale, int resolution, bool fit) {
  SpoolRecordFile s, p;
  return s.Open(settingsPath) && p.Open(pagePath) &&
         TransformPageRecordsInto(s, p, so, po, angle, scale, resolution, fit);
}

bool KeepSettingsWritePage(SpoolRecordFile& so, SpoolRecordFile& po, std::vector<uint8_t>* newSettings,
                           const std::string& newPagePath) {
  // The caller's vector is filled only once the page file is in place, so a failed commit leaves
  // it unchanged.
  if (!po.Commit(newPagePath)) return false;
  *newSettings = so.Finished();
  return true;
}

}  // namespace

bool TransformPageFile(const std::string& settingsPath, const std::string& pagePath,
                       const std::string& newSettingsPath, const std::string& newPagePath, double angle,
                       double scale, int resolution, bool fit) {
  SpoolRecordFile so, po;
  return TransformPageRecordsInto(settingsPath, pagePath, so, po, angle, scale, resolution, fit) &&
         CommitPair(so, newSettingsPath, po, newPagePath);
}

bool TransformPageKeepingSettings(const std::string& settingsPath, const std::string& pagePath,
                                  std::vector<uint8_t>* newSettings, const std::string& newPagePath, double angle,
                                  double scale, int resolution, bool fit) {
  SpoolRecordFile so, po;
  // A null newSettings is refused before either source file is opened.
  return newSettings && TransformPageRecordsInto(settingsPath, pagePath, so, po, angle, scale, resolution, fit) &&
         KeepSettingsWritePage(so, po, newSettings, newPagePath);
}

// Both byte ranges must stay valid until the call returns, as they are read in place and not
// copied first.
bool TransformPageKeepingSettings(std::span<const uint8_t> settings, std::span<const uint8_t> page,
                                  std::vector<uint8_t>* newSettings, const std::string& newPagePath, double angle,
                                  double scale, int resolution, bool fit) {
  // The sources as SpoolRecordFile::Open leaves them (whole, at the start),
  // read where the caller holds them.
  SpoolRecordFile s = SpoolRecordFile::Over(settings);
  SpoolRecordFile p = SpoolRecordFile::Over(page);
  SpoolRecordFile so, po;
  return newSettings && TransformPageRecordsInto(s, p, so, po, angle, scale, resolution, fit) &&
         KeepSettingsWritePage(so, po, newSettings, newPagePath);
}

// Unlike TransformPageFile, this changes the sheet along with the content, so a quarter turn needs
// no shrinking.
bool RotatePageFilesAt(const std::string& settingsPath, const std::string& pagePath,
                       const std::string& newSettingsPath, const std::string& newPagePath, double scale, int angle,
                       int resolution) {
  // Only these four values are taken; 270, for example, is refused instead of being read as -90.
  if (angle != 0 && angle != 90 && angle != -90 && angle != 180) return false;
  SpoolRecordFile s, p, so, po;
  if (!s.Open(settingsPath) || !p.Open(pagePath)) return false;
  PageTransform t;
  t.angle = angle;
  t.scale = scale;
  t.resolution = static_cast<uint16_t>(resolution);
  // Size and shift are worked out in one step, because both need the scaled size that is known
  // only inside the record. A 200 by 100 sheet turned by 90 degrees becomes 100 by 200 with dx 100
  // and dy 0; turned by -90 it gets dx 0 and dy 200.
  if (!WalkSettings(s, so, [&](uint8_t* rec) {
        const uint32_t w = Scaled(Dword(rec, 4), scale), h = Scaled(Dword(rec, 8), scale);
        const bool quarter = angle == 90 || angle == -90;
        Dword(rec, 4, quarter ? h : w);
        Dword(rec, 12, quarter ? h : w);
        Dword(rec, 8, quarter ? w : h);
        Dword(rec, 16, quarter ? w : h);
        t.dx = angle == 180 ? w : angle == 90 ? h : 0;
        t.dy = angle == 180 ? h : angle == -90 ? w : 0;
        ClearNupAndTurn(rec);
      }))
    return false;
  if (!WalkPage(p, po, t)) return false;
  return CommitPair(so, newSettingsPath, po, newPagePath);
}

bool RotatePageFiles(const WorkFolder& folder, const CPageData& page, const std::string& newSettingsPath,
                     const std::string& newPagePath, double scale, int angle) {
  // Copies, because MakeWorkFilePath turns the names into full paths in place and the page must
  // keep its bare ones.
  std::u16string s = page.FileNames().first, p = page.FileNames().second;
  MakeWorkFilePath(folder, s);
  MakeWorkFilePath(folder, p);
  return RotatePageFilesAt(WorkPathAnsi(s), WorkPathAnsi(p), newSettingsPath, newPagePath, scale, angle,
                           static_cast<int>(page.GetResolution()));
}

double RescaleFactor(uint32_t paperCode, uint32_t pageFlags) {
  const int own = PaperIndexOf(paperCode);
  const int recorded = RecordedPaperIndex(pageFlags);
  // A paper code without an index counts as index 0 in this comparison, so it needs no rescaling
  // when index 0 was recorded.
  if (std::max(own, 0) == recorded) return 0;
  const double ownShort = own < 0 ? 1 : kSheetPapers[own].shortSide;
  const double ownLong = own < 0 ? 1 : kSheetPapers[own].longSide;
  // The smaller ratio wins, so the page fits in both directions. Moving from 400 by 250 to 300 by
  // 200 gives 0.75 and 0.8, and 0.75 is used.
  return std::min(ownLong / kSheetPapers[recorded].longSide, ownShort / kSheetPapers[recorded].shortSide);
}

bool RescalePageToPaper(const WorkFolder& folder, JobFileNames& names, const CPageData& page) {
  const double factor = RescaleFactor(page.GetPaperSize(), page.GetPageFlags());
  if (factor == 0) return false;
  // Starts from the caller's names and not from the page's own, so a page file just made by
  // RotatePageForPrint is the one rescaled. The settings file in names.first stays as it is.
  std::u16string source = names.second;
  MakeWorkFilePath(folder, source);
  SpoolRecordFile p, po;
  if (!p.Open(WorkPathAnsi(source))) return false;
  PageTransform t;
  t.scale = factor;
  t.resolution = static_cast<uint16_t>(page.GetResolution());
  if (!WalkPage(p, po, t)) return false;
  // The unique file is made only after the walk succeeded, so the earlier returns have nothing to
  // remove.
  std::u16string made = MakeUniqueWorkFile(folder.Path(), PREFIX_RES);
  if (made.empty()) return false;
  if (!po.Commit(WorkPathAnsi(made))) {
    RemovePageWorkFile(made);
    return false;
  }
  // The model holds bare file names; the folder is put in front again whenever a file is used.
  StripFolder(made);
  names.second = made;
  return true;
}

bool RotatePageForPrint(const WorkFolder& folder, JobFileNames& names, const CPageData& page) {
  std::u16string s = MakeUniqueWorkFile(folder.Path(), PREFIX_ROT);
  // The second file isn't requested when the first could not be made; an empty p then marks the
  // failure for both.
  std::u16string p = s.empty() ? s : MakeUniqueWorkFile(folder.Path(), PREFIX_ROT);
  bool ok = !p.empty();
  const uint32_t flags = page.GetPageFlags();
  // One change is applied per call, in this order: the turned node flag, then upside down, then
  // the free rotation angle. The angle of a turned page is therefore not looked at here.
  if (ok && (page.GetFlags() & kNodeTurned)) {
    // Turns by 90 only when the linked and direction flags are both set; either one alone gives
    // -90.
    const int angle = (flags & kPageLinked) && (flags & kPageTurnDirection) ? 90 : -90;
    ok = RotatePageFiles(folder, page, WorkPathAnsi(s), WorkPathAnsi(p), 1.0, angle);
  } else if (ok && (flags & kPageUpsideDown)) {
    ok = RotatePageFiles(folder, page, WorkPathAnsi(s), WorkPathAnsi(p), 1.0, 180);
  } else if (ok) {
    std::u16string from = page.FileNames().first, fromPage = page.FileNames().second;
    MakeWorkFilePath(folder, from);
    MakeWorkFilePath(folder, fromPage);
    // The angle is stored unsigned, and the cast gives negative angles back: 0xFFFFFFA6 is read as
    // -90.
    ok = TransformPageFile(WorkPathAnsi(from), WorkPathAnsi(fromPage), WorkPathAnsi(s), WorkPathAnsi(p),
                           static_cast<int32_t>(page.GetRotation()), 1.0, static_cast<int>(page.GetResolution()),
                           page.GetRotationFlag() != 0);
  }
  // Each unique file that was made is removed, also when only the first exists. The caller's names
  // haven't been touched yet.
  if (!ok) {
    if (!s.empty()) RemovePageWorkFile(s);
    if (!p.empty()) RemovePageWorkFile(p);
    return false;
  }
  StripFolder(s);
  StripFolder(p);
  names.first = s;
  names.second = p;
  return true;
}

int AddPageToPrintJob(const WorkFolder& folder, CJobData* printJob, const CPageData* page) {
  if (!printJob) return 2;
  if (!page) return 1;
  // Works on copies, so the page in the model keeps its own files and flags while the print job
  // gets the changed ones.
  JobFileNames names = page->FileNames();
  JobSettings settings = page->GetSettings();
  if ((page->GetPageFlags() & kPageUpsideDown) || page->GetRotation() != 0 || (page->GetFlags() & kNodeTurned)) {
    if (!RotatePageForPrint(folder, names, *page)) return 1;
    // The turn is now part of the files, so the record given to the print job must not announce it
    // again.
    settings.pageFlags &= ~(kPageUpsideDown | kPageTurnDirection);
  }
  // Must follow the rotation, as it builds on the file that names.second holds by then. Its false
  // also stands for nothing to do, so the page is appended either way.
  RescalePageToPaper(folder, names, *page);
  printJob->AppendPage(&settings, &names);
  printJob->SetPageCount(printJob->GetPageCount() + 1);
  return 0;
}

bool MakeBlankPageFilesAt(const std::string& settingsPath, const std::string& pagePath,
                          const std::string& newSettingsPath, const std::string& newPagePath, int orientation,
                          bool colorDevice, uint32_t languageFlag) {
  SpoolRecordFile src, page, so, po;
  if (!src.Open(settingsPath) || !page.Open(pagePath)) return false;
  // Every orientation other than 1 is treated as 2.
  const uint16_t want = orientation == 1 ? 1 : 2;
  if (!WalkSettings(src, so, [&](uint8_t* rec) {
        // A record that already has the wanted orientation stays as copied. Otherwise both size
        // pairs are exchanged, so 200 by 100 becomes 100 by 200.
        if (Word(rec, 36) == want) return;
        const uint32_t a = Dword(rec, 4), b = Dword(rec, 8), c = Dword(rec, 12), d = Dword(rec, 16);
        Dword(rec, 4, b);
        Dword(rec, 8, a);
        Dword(rec, 12, d);
        Dword(rec, 16, c);
        Word(rec, 36, want);
      }))
    return false;
  // Only the head of the source page is kept; its records are left out, which is what makes the
  // page blank.
  if (!CopyFileHead(page, po, ss::pagehead::kSize)) return false;
  const uint8_t flags = static_cast<uint8_t>((colorDevice ? 0x2 : 0) | (languageFlag == 8 ? 0x8 : 0));
  // Two records of four bytes, a page start directly followed by a page end. The end carries the
  // flags, 0xa when the device prints colour and the language flag is 8.
  const uint8_t records[8] = {ss::RecPageStart, 0, 0, 0, ss::RecPageEnd, flags, 0, 0};
  po.Write(records, sizeof records);
  return CommitPair(so, newSettingsPath, po, newPagePath);
}

bool MakeBlankPageFiles(const WorkFolder& folder, const ArrangerContext& app, std::u16string& settingsName,
                        std::u16string& pageName, int orientation) {
  // The caller's texts are changed only at the end, so after a failure they still name the source
  // files.
  std::u16string s = settingsName, p = pageName;
  MakeWorkFilePath(folder, s);
  MakeWorkFilePath(folder, p);
  const std::u16string ns = MakeUniqueWorkFile(folder.Path(), PREFIX_RSN);
  const std::u16string np = ns.empty() ? ns : MakeUniqueWorkFile(folder.Path(), PREFIX_RSN);
  if (np.empty() || !MakeBlankPageFilesAt(WorkPathAnsi(s), WorkPathAnsi(p), WorkPathAnsi(ns), WorkPathAnsi(np),
                                          orientation, app.colorDevice != 0, app.languageFlag)) {
    if (!ns.empty()) RemovePageWorkFile(ns);
    if (!np.empty()) RemovePageWorkFile(np);
    return false;
  }
  settingsName = ns;
  pageName = np;
  StripFolder(settingsName);
  StripFolder(pageName);
  return true;
}

}  // namespace zv::arr
