/*
 * Merges and checks the fixed-size settings record that follows a settings file's signature. A
 * merge edits a copy of the first file's record in memory and saves it under a new name, so
 * neither input file changes. A check lets the driver UI library fill a second copy and writes the
 * file back under its own name only if the two differ. Both save through SpoolRecordFile::Commit,
 * which replaces a file whole.
 */
#include "arrange/engine/settings_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/record_file.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/records.h"

namespace zv::arr {

namespace ss = zv::spoolstream;

// The row order is the index stored in bits 6 and 7 of the page flags, so rows cannot be moved
// without changing that code too.
const SheetPaper kSheetPapers[4] = {
    {8, 2970, 4200, 6776, 9680},
    {12, 2570, 3640, 5832, 8360},
    {9, 2100, 2970, 4720, 6776},
    {13, 1820, 2570, 4060, 5832},
};

int PaperIndexOf(uint32_t code) {
  for (int i = 0; i < 4; ++i)
    if (kSheetPapers[i].code == code) return i;
  return -1;
}

namespace {

// Field accessors at record offsets of a 7,424-byte settings record (head
// first).
struct Rec {
  uint8_t* p;
  uint16_t W(size_t off) const { return le::get16(p, 4 + off); }
  uint32_t D(size_t off) const { return le::get32(p, 4 + off); }
  void W(size_t off, uint16_t v) { le::put16(p, 4 + off, v); }
  void D(size_t off, uint32_t v) { le::put32(p, 4 + off, v); }
};

bool ReadSettingsRecord(const std::u16string& path, std::vector<uint8_t>* out) {
  SpoolRecordFile f;
  if (!f.Open(WorkPathAnsi(path)) || f.GetLength() < ss::pagehead::kSignatureSize + ss::kSettingsRecordSize)
    return false;
  auto b = f.bytes().subspan(ss::pagehead::kSignatureSize, ss::kSettingsRecordSize);
  out->assign(b.begin(), b.end());
  return true;
}

void RemoveWorkFile(const std::u16string& path) {
  std::error_code ec;
  std::filesystem::remove(MapPath(std::u16string_view(path)), ec);
}

}  // namespace

bool MergeSettingsFiles(const WorkFolder& folder, std::u16string& first, const std::u16string& second,
                        const MergeRequest& q) {
  // Every refusal returns before first is assigned, so the caller can go on using its old name.
  if (!q.sectionOrientation) return false;
  std::u16string a = first, b = second;
  MakeWorkFilePath(folder, a);
  MakeWorkFilePath(folder, b);
  std::vector<uint8_t> A, B;
  if (!ReadSettingsRecord(a, &A) || !ReadSettingsRecord(b, &B)) return false;
  Rec ra{A.data()}, rb{B.data()};
  for (size_t off : {640u, 644u, 652u, 654u})
    if (ra.W(off) != rb.W(off)) return false;
  if (ra.W(646) != rb.W(646)) ra.W(646, 2);
  if (ra.W(648) != rb.W(648)) ra.W(646, 0);
  // Clears bits 0, 1 and 3 and keeps the rest of the word.
  ra.W(658, static_cast<uint16_t>(ra.W(658) & ~0x000Bu));
  ra.W(676, 1);
  ra.W(678, 1);
  ra.W(694, 0);
  ra.W(696, 0);
  ra.W(698, static_cast<uint16_t>(ra.W(698) & ~1u));
  ra.D(2760, ra.D(2760) & ~1u);
  if (ra.W(50) != rb.W(50)) ra.W(50, 0);
  ra.D(52, std::max(ra.D(52), rb.D(52)));
  // The driver INI keeps its file name and lies in the driver's own folder.
  {
    const char* ini = reinterpret_cast<const char*>(A.data() + 4 + 56);
    // The path field is 260 bytes and may lack a terminator, so the length is bounded. Only the
    // part after the last slash of either kind is kept.
    const std::string old(ini, strnlen(ini, 260));
    const size_t slash = old.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? old : old.substr(slash + 1);
    const std::string moved = U16ToMb(spool::DriverFolderWindows(q.driverName)) + "\\" + name;
    // A path of 260 bytes or more is refused, which leaves room for at least one NUL after the
    // longest one accepted.
    if (q.driverName.empty() || name.empty() || moved.size() >= 260) return false;
    // Zeroing the whole field first keeps the tail of a longer old path from following the new
    // one.
    std::memset(A.data() + 4 + 56, 0, 260);
    std::memcpy(A.data() + 4 + 56, moved.data(), moved.size());
  }
  if (q.mergePage) {
    for (size_t off : {20u, 24u, 28u, 32u}) ra.D(off, ra.D(off) + rb.D(off));
    uint32_t shortSide = std::min(ra.D(4), ra.D(8)), longSide = std::max(ra.D(4), ra.D(8));
    if (q.page) {
      // The table replaces the recorded paper only when the page's paper no longer matches its
      // flags. Paper code 9 with flag bits 0x40 gives index 2 against 1, so the A4 row is written.
      // An unlisted code is treated as index 0.
      const int index = std::max(PaperIndexOf(q.page->GetPaperSize()), 0);
      if (index != RecordedPaperIndex(q.page->GetPageFlags())) {
        const SheetPaper& s = kSheetPapers[index];
        ra.W(664, s.width);
        ra.W(670, s.width);
        ra.W(666, s.length);
        ra.W(672, s.length);
        ra.W(680, s.code);
        shortSide = s.shortSide;
        longSide = s.longSide;
      }
    }
    if (q.pagesPerSheet == 2) {
      // Two-up turns the sheet against its pages, so a landscape section (2) gives 1 and a
      // portrait one gives 2. One-up and four-up keep the section's direction, and other counts
      // leave the word alone.
      ra.W(36, q.sectionOrientation == 2 ? 1 : 2);
    } else if (q.pagesPerSheet == 1 || q.pagesPerSheet == 4) {
      ra.W(36, q.sectionOrientation == 2 ? 2 : 1);
    }
    // Word 36 must be settled before this. For A4 sides of 4720 and 6776, a value of 2 puts 6776
    // at offsets 4 and 12 and 4720 at 8 and 16.
    if (ra.W(36) == 2) std::swap(shortSide, longSide);
    ra.D(4, shortSide);
    ra.D(12, shortSide);
    ra.D(8, longSide);
    ra.D(16, longSide);
  }
  // The new file: its name made exclusively, its content renamed over it whole.
  const std::u16string made = MakeUniqueWorkFile(folder.Path(), PREFIX_RSN);
  if (made.empty()) return false;
  SpoolRecordFile out;
  out.Write(ss::pagehead::kSignature, ss::pagehead::kSignatureSize);
  out.Write(A);
  // The reserved name already exists as a file, so a failed commit has to remove it.
  if (!out.Commit(WorkPathAnsi(made))) {
    RemoveWorkFile(made);
    return false;
  }
  first = made;
  StripFolder(first);
  return true;
}

namespace {

// The check on the settings file f read from `path`; true when it needed no
// change or was written again (*rewritten then true).
bool CheckSettingsFile(SpoolRecordFile& f, const std::u16string& path, const CDrvUIDll& ui, bool* rewritten) {
  if (f.GetLength() < kSettingsRecordAt + ss::kJobSettingsSize) return false;
  const uint8_t* source = f.bytes().data() + kSettingsRecordAt;
  std::vector<uint8_t> target(source, source + ss::kJobSettingsSize);
  if (!ui.ValidateRecord(source, target.data())) return false;
  if (std::equal(target.begin(), target.end(), source)) return true;
  f.Seek(kSettingsRecordAt, SpoolRecordFile::Origin::Begin);
  // If f is a view of the caller's bytes, this write first copies them, so the caller's buffer
  // stays as it was.
  f.Write(target);
  *rewritten = f.Commit(WorkPathAnsi(path));
  return *rewritten;
}

}  // namespace

bool CheckPrintSettings(const WorkFolder& folder, const CDrvUIDll& ui, const CPageData* page) {
  if (!page) return false;
  std::u16string path = page->FileNames().first;
  MakeWorkFilePath(folder, path);
  SpoolRecordFile f;
  bool rewritten = false;
  return f.Open(WorkPathAnsi(path)) && CheckSettingsFile(f, path, ui, &rewritten);
}

bool CheckPrintSettings(const WorkFolder& folder, const CDrvUIDll& ui, const CPageData* page,
                        std::span<const uint8_t> settings, std::vector<uint8_t>* rewritten) {
  if (!page || !rewritten) return false;
  std::u16string path = page->FileNames().first;
  MakeWorkFilePath(folder, path);
  // Read where the caller holds the bytes; copied only when written again.
  SpoolRecordFile f = SpoolRecordFile::Over(settings);
  bool wrote = false;
  const bool ok = CheckSettingsFile(f, path, ui, &wrote);
  // Finished returns the whole file, with the signature and anything after the record, not just
  // the corrected record.
  if (wrote) *rewritten = f.Finished();
  return ok;
}

}  // namespace zv::arr
