/*
 * Builds the opcode files that list a job's pages, then reorders, checks and cleans up after them.
 * SplPageEntry writes a named entry per page, going straight to the control file or, when
 * UsesGroupFile holds, to a group file that SplDocumentEnd pads and rearranges into the control
 * file. The counters groupPages and blankPages, with groupSize, decide where groups end and how
 * many blanks are needed, so they must match the entries written. Reordering reads the group file
 * back from disk and copies its entries as raw byte ranges. SplCheckControlFile and
 * SplDeleteListedFiles later walk finished opcodes to validate or delete the named files.
 */
#include "spool/control.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "spool/control_walk.h"
#include "spool/job.h"
#include "spool/settings_file.h"
#include "spool/stamp_copy.h"
#include "spool/work_files.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;
namespace ph = spoolstream::pagehead;

namespace {

// The built-in order table: records 0-4, first words as listed.
constexpr int16_t kDefaultOrder[5][4] = {{1, 3006, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 1, 2}, {2, 0, 1, 1}};

// Order records lie 32 words apart in duplexOrder, so word 2 of record 3 is element 98. Word 0
// picks the side, word 1 is a byte count to skip in plain passes, and words 2 and 3 steer sheet
// and subset order in booklet passes.
int16_t OrderWord(const SplJob& job, int record, int word) { return job.duplexOrder[record * 32 + word]; }

bool Booklet(const SplJob& job) { return job.Has(kBooklet); }
bool Subsets(const SplJob& job) { return job.Has(kBookletSubsets); }
bool Reverse(const SplJob& job) { return job.Has(kReverseOrder); }
bool ManualDuplex(const SplJob& job) { return job.Has(kManualDuplex); }

uint16_t Language(const SplJob& job) { return jsr::View(job.sectionSettings).U16(jsr::kLanguageId); }

// The opcodes of a control file as written so far.
std::vector<uint8_t> ReadOps(const ControlFile& f) {
  std::vector<uint8_t> out;
  if (f.path.empty()) return out;
  auto bytes = ReadWorkFile(f.path);
  if (!bytes) return out;
  // The acquire load pairs with the release in AppendTo, so a length seen here covers bytes whose
  // write had already returned.
  return std::vector<uint8_t>(PublishedOps(*bytes, f.length.load(std::memory_order_acquire)).begin(),
                              PublishedOps(*bytes, f.length.load(std::memory_order_acquire)).end());
}

// A closed file or a failed write marks the whole job with kFailed, so the failure stays visible
// even where a caller drops the returned false.
bool AppendTo(SplJob& job, ControlFile& f, const void* bytes, size_t n) {
  if (!f.open() || !WriteAll(f.handle, bytes, n)) {
    job.Set(kFailed);
    return false;
  }
  // The length grows only after the write succeeded. Raising it first would let a reader take in
  // bytes that are not in the file yet.
  f.length.fetch_add(static_cast<uint32_t>(n), std::memory_order_release);
  return true;
}

bool AppendOp(SplJob& job, uint8_t op, int target) { return SplAppendControl(job, &op, 1, target); }

bool AppendValueOp(SplJob& job, uint8_t op, uint32_t value, int target) {
  // The opcode is followed by its value in little-endian order, so 258 is stored as 02 01 00 00
  // and the operation takes five bytes.
  uint8_t b[5] = {op};
  le::put32(b, 1, value);
  return SplAppendControl(job, b, 5, target);
}

bool AppendNamed(SplJob& job, uint8_t op, const std::string& name, int target) {
  std::vector<uint8_t> b;
  b.push_back(op);
  b.insert(b.end(), name.begin(), name.end());
  // The zero byte ends the name, so an empty name still yields two bytes, the opcode and the
  // terminator. SplPadPages uses that form for a blank page.
  b.push_back(0);
  return SplAppendControl(job, b.data(), b.size(), target);
}

// The page entries (opcodes 1 and 8) of an opcode range, in order, as byte ranges.
struct Entry {
  // Counted from the start of the whole opcode span, not from `begin`, so callers can add it
  // directly to ops.data().
  size_t offset;
  size_t size;
};
std::vector<Entry> PageEntries(std::span<const uint8_t> ops, size_t begin, size_t end) {
  std::vector<Entry> out;
  std::string err;
  size_t pos = begin;
  while (pos < end) {
    ControlOp op;
    // An opcode that cannot be read ends the walk quietly, and the entries found so far are still
    // returned.
    if (!ReadControlOp(ops, pos, &op, &err)) break;
    if (op.IsPageEntry()) out.push_back({pos, op.size});
    pos += op.size;
  }
  return out;
}

// The 255-closed records of an opcode range, as byte ranges (a tail without
// 255 is no record).
std::vector<Entry> Records(std::span<const uint8_t> ops, size_t begin, size_t end) {
  std::vector<Entry> out;
  std::string err;
  size_t pos = begin;
  size_t start = begin;
  while (pos < end) {
    ControlOp op;
    // An operation that would run past `end` is dropped. This matters when WriteSideRecords
    // shortens the range by a byte count that may fall inside an operation.
    if (!ReadControlOp(ops, pos, &op, &err) || pos + op.size > end) break;
    pos += op.size;
    if (op.opcode == kOpEndRecord) {
      out.push_back({start, pos - start});
      start = pos;
    } else if (op.opcode == kOpSection || op.opcode == kOpEndJob) {
      // Moving the start past these opcodes keeps them out of the next record. For page, 255,
      // section, page, 255 the result is two ranges, neither holding the section opcode.
      start = pos;
    }
  }
  return out;
}

// Appends page entry number n (from 1) of `entries` to the control file.
bool AppendEntry(SplJob& job, std::span<const uint8_t> ops, const std::vector<Entry>& entries, int64_t n) {
  // Callers compute entry numbers arithmetically, so this check is what turns a group with too few
  // entries into a false result instead of a read outside the vector.
  if (n < 1 || n > static_cast<int64_t>(entries.size())) return false;
  const Entry& e = entries[n - 1];
  return AppendTo(job, job.control, ops.data() + e.offset, e.size);
}

// One booklet: last entry number L, F entries before it, S sheets.
bool WriteBookletSheets(SplJob& job, std::span<const uint8_t> ops, const std::vector<Entry>& entries, int64_t last,
                        int64_t before, int64_t sheets, bool reverse, uint16_t binding) {
  // Expects last - before to equal 4 * sheets. With before 0, last 8, two sheets and binding 0,
  // forward order gives k = 1 first and writes 5 4 3 6, then k = 0 writes 7 2 1 8. Reverse swaps
  // the two sheets, and another binding swaps the entries within each pair, giving 4 5 6 3 and 2 7
  // 8 1.
  for (int64_t n = 0; n < sheets; ++n) {
    const int64_t k = reverse ? n : sheets - 1 - n;
    const int64_t i = 2 * k;
    const int64_t h = before + i + 1, g = before + i + 2, l = last - i;
    const int64_t order0[4] = {l - 1, g, h, l};
    const int64_t order1[4] = {g, l - 1, l, h};
    const int64_t* order = binding == 0 ? order0 : order1;
    for (int j = 0; j < 4; ++j)
      if (!AppendEntry(job, ops, entries, order[j])) return false;
    if (!AppendOp(job, kOpEndRecord, kTargetControl)) return false;
  }
  return true;
}

// Looks for the binding in the section's named settings file, then in the one named by the head of
// its first page. If neither can be read, the job's own bookletBinding applies.
uint16_t SectionBinding(const SplJob& job, const ControlSection& s) {
  std::string settings = s.settingsName;
  if (settings.empty() && !s.firstPage.empty()) {
    if (auto head = ReadWorkFileHead(job, s.firstPage, ph::kSize)) {
      const char* p = reinterpret_cast<const char*>(head->data() + ph::kSettingsFile);
      // The name sits in a fixed-size field that may be filled to the end, so the length is
      // bounded by the field and not left to a terminator.
      settings.assign(p, strnlen(p, ph::kSettingsFileSize));
    }
  }
  std::vector<uint8_t> rec;
  if (!settings.empty() && ReadSettingsFile(job, settings, &rec)) return jsr::View(rec).U16(jsr::kBookletBinding);
  return job.bookletBinding;
}

// The booklet sides of one manual-duplex pass (order record `rec`).
bool WriteBookletSides(SplJob& job, std::span<const uint8_t> ops, int rec) {
  const int side = OrderWord(job, rec, 0);
  const int sheetOrder = OrderWord(job, rec, 2);
  const int subsetOrder = OrderWord(job, rec, 3);
  const bool reverse = Reverse(job);
  std::vector<ControlSection> sections;
  std::string err;
  if (!ScanSections(ops, &sections, &err)) return false;
  // The two passes walk the sections in opposite directions, and kReverseOrder swaps which pass
  // goes forwards. The subset order below follows the same rule, except that order word 3 can
  // force it forwards.
  const bool forwardSections = (side == 1 && reverse) || (side == 2 && !reverse);
  for (size_t si = 0; si < sections.size(); ++si) {
    const ControlSection& s = sections[forwardSections ? si : sections.size() - 1 - si];
    auto entries = PageEntries(ops, s.begin, s.end);
    const int64_t pages = static_cast<int64_t>(entries.size());
    if (pages == 0 || pages % 4) return false;  // the sequence stops at this section
    const uint16_t binding = SectionBinding(job, s);
    const int64_t sheets = pages / 4;
    // Sheets per subset; without subsets the whole section counts as one.
    const int64_t per = Subsets(job) && job.groupSize > 0 ? job.groupSize : sheets;
    const int64_t subsets = (sheets + per - 1) / per;
    const bool forwardSubsets =
        (reverse && side == 1) || (!reverse && side == 2) || (Subsets(job) && subsetOrder == 1);
    for (int64_t bi = 0; bi < subsets; ++bi) {
      const int64_t b = forwardSubsets ? bi : subsets - 1 - bi;
      const int64_t c = b * per * 4;
      // The last subset may be short. With 6 sheets and 4 per subset there are 2 subsets, and the
      // second starts after entry 16 with 2 sheets.
      const int64_t sc = std::min(per, sheets - b * per);
      for (int64_t n = 0; n < sc; ++n) {
        int64_t k = sheetOrder == 1 ? n : sc - 1 - n;
        // Flips the sheet order once more for a reversed job, after the order record has had its
        // say.
        if (reverse) k = sc - 1 - k;
        int64_t a, d;
        // Side 1 pairs the outer pages of a sheet and side 2 the inner ones. For 8 pages in one
        // subset, k = 0 and 1 give 8 1 and 6 3 on side 1, then 4 5 and 2 7 on side 2. With sheet
        // order 1 in both records, the second pass therefore meets the sheets in the opposite
        // order to the first.
        if (side == 1) {
          a = c + 4 * sc - 2 * k;
          d = c + 2 * k + 1;
        } else {
          a = c + 2 * sc - 2 * k;
          d = c + 2 * sc + 2 * k + 1;
        }
        // Binding 0 puts the odd-numbered entry of each pair first, so 8 1 becomes 1 8.
        if (binding == 0) std::swap(a, d);
        if (!AppendEntry(job, ops, entries, a) || !AppendEntry(job, ops, entries, d) ||
            !AppendOp(job, kOpEndRecord, kTargetControl))
          return false;
      }
    }
  }
  return true;
}

// The sheet sides of one plain manual-duplex pass.
bool WriteSideRecords(SplJob& job, std::span<const uint8_t> ops, int rec) {
  const int side = OrderWord(job, rec, 0);
  // A negative skip counts as zero. When walking forwards the skip must end on an opcode boundary,
  // because parsing starts right there.
  const size_t skip = static_cast<size_t>(std::max<int16_t>(0, OrderWord(job, rec, 1)));
  const bool reverse = Reverse(job);
  const bool backwards = (side == 1 && !reverse) || (side == 2 && reverse);
  size_t begin = 0, end = ops.size();
  if (skip >= ops.size()) return true;
  if (backwards)
    end -= skip;
  else
    begin += skip;
  auto records = Records(ops, begin, end);
  if (backwards) std::reverse(records.begin(), records.end());
  // Backwards side kind 1 takes the first record met, side kind 2 the second;
  // forwards side kind 2 the first and side kind 1 the second.
  const size_t first = backwards ? (side == 1 ? 0 : 1) : (side == 2 ? 0 : 1);
  for (size_t i = first; i < records.size(); i += 2)
    if (!AppendTo(job, job.control, ops.data() + records[i].offset, records[i].size)) return false;
  return true;
}

}  // namespace

// The length excludes the signature at the start of the file. It is capped by the bytes really
// present, and a file shorter than the signature gives an empty span. The span points into `file`,
// which must outlive it.
std::span<const uint8_t> PublishedOps(const std::vector<uint8_t>& file, uint32_t length) {
  if (file.size() < kSignatureSize) return {};
  size_t n = std::min<size_t>(length, file.size() - kSignatureSize);
  return std::span<const uint8_t>(file).subspan(kSignatureSize, n);
}

void SetDefaultDuplexOrder(SplJob& job) {
  // Clears all the words first, since the table fills just the first four of each 32-word record.
  std::memset(job.duplexOrder, 0, sizeof job.duplexOrder);
  for (int r = 0; r < 5; ++r)
    for (int w = 0; w < 4; ++w) job.duplexOrder[r * 32 + w] = kDefaultOrder[r][w];
}

// These modes need a whole group before its final order is known, or copy it afterwards, so their
// pages are collected apart from the control file.
bool UsesGroupFile(const SplJob& job) {
  return Reverse(job) || ManualDuplex(job) || Booklet(job) || job.Has2(k2GroupCopy);
}

// Files that are already open are kept, so a repeated call only adds what is lacking, such as a
// group file after a mode that needs one was switched on.
bool CreateControlFiles(SplJob& job) {
  if (!job.control.open()) {
    job.control.handle = SplCreateWorkFile(job, &job.control.path, "DSP", true);
    if (!job.control.open()) {
      job.Set(kFailed);
      return false;
    }
  }
  if (UsesGroupFile(job) && !job.group.open()) {
    job.group.handle = SplCreateWorkFile(job, &job.group.path, "DSP", true);
    if (!job.group.open()) {
      job.Set(kFailed);
      return false;
    }
  }
  return true;
}

bool SplAppendControl(SplJob& job, const void* bytes, size_t length, int target) {
  ControlFile* f = &job.control;
  // kTargetAuto follows UsesGroupFile, while an explicit target overrides it. The reordering steps
  // rely on that to write to the control file while the group file is in use.
  if (target == kTargetGroup || (target == kTargetAuto && UsesGroupFile(job))) f = &job.group;
  return AppendTo(job, *f, bytes, length);
}

bool SplPadPages(SplJob& job, uint32_t n, int target) {
  for (uint32_t i = 0; i < n; ++i) {
    // Blank sides in manual duplex carry the name of a settings file, taken from the last page
    // file or, if that has none, from the job. Other modes use a page entry with an empty name.
    if (ManualDuplex(job)) {
      // The settings file of the last page file.
      std::string settings;
      if (auto head = ReadWorkFileHead(job, BaseName(job.pageFileName), ph::kSize)) {
        const char* p = reinterpret_cast<const char*>(head->data() + ph::kSettingsFile);
        settings.assign(p, strnlen(p, ph::kSettingsFileSize));
      }
      if (settings.empty()) settings = BaseName(job.settingsFileName);
      if (!AppendNamed(job, kOpBlankSettings, settings, target)) return false;
    } else {
      if (!AppendNamed(job, kOpPage, "", target)) return false;
    }
    // Counted per blank, so after a failure midway the counter still matches the entries written.
    ++job.blankPages;
  }
  return true;
}

bool SplEndGroup(SplJob& job) { return AppendOp(job, kOpEndRecord, kTargetAuto); }

// Fills the last group up to a full step. For non-booklet jobs it also closes the padded record
// with 255, without which Records would drop it.
bool SplPadGroup(SplJob& job) {
  uint32_t step = Subsets(job) ? (job.Has(kAutoDuplex) ? 4 : 2) : (job.groupSize ? job.groupSize : 1);
  uint32_t total = job.groupPages + job.blankPages;
  if (total % step) {
    if (!SplPadPages(job, step - total % step, kTargetAuto)) return false;
    if (!Booklet(job) && !SplEndGroup(job)) return false;
  }
  // Manual duplex needs an even number of groups. With step 4 and 3 pages, the first padding
  // brings the total to 4, which is one group, so four more blanks follow to make 8.
  if (ManualDuplex(job) && ((job.groupPages + job.blankPages) / step) % 2 == 1) {
    if (!SplPadPages(job, step, kTargetAuto)) return false;
    if (!Booklet(job) && !SplEndGroup(job)) return false;
  }
  return true;
}

// Writes a booklet's collected entries to the control file in sheet order. It does nothing unless
// a page was noted since the previous flush, so a second call in a row writes nothing twice.
bool SplFlushSheetGroup(SplJob& job) {
  if (!job.Has2(k2PageSinceFlush)) return true;
  uint32_t have = job.groupPages + job.blankPages;
  if (have % 4) {
    if (!SplPadPages(job, 4 - have % 4, kTargetGroup)) return false;
    if (!AppendOp(job, kOpEndRecord, kTargetGroup)) return false;
  }
  // Read only after the padding, so that the blanks just added are among the entries.
  std::vector<uint8_t> ops = ReadOps(job.group);
  auto entries = PageEntries(ops, 0, ops.size());
  const int64_t d = static_cast<int64_t>(entries.size());
  // The group's entries: its pages with the blanks that filled it.
  const int64_t a = job.groupPages + job.blankPages;
  // The current group is the tail of the file. With 20 entries of which 8 belong to this group,
  // `before` is 12 and the group runs from entry 13 to 20.
  int64_t last = d, before = d - a;
  if (a >= d) {
    before = 0;
    last = a;
  }
  const bool reverse = Reverse(job);
  bool ok = true;
  if (!Subsets(job)) {
    ok = WriteBookletSheets(job, ops, entries, last, before, a / 4, reverse, job.bookletBinding);
    // Without subsets the group size becomes the number of sheets just written.
    job.groupSize = static_cast<uint32_t>(a / 4);
  } else {
    const int64_t subset = 4 * static_cast<int64_t>(job.groupSize ? job.groupSize : 1);
    if (!reverse) {
      // Only the last subset (full or the remainder) is written.
      const int64_t chunk = a > 0 ? ((a - 1) % subset) + 1 : 0;
      ok = WriteBookletSheets(job, ops, entries, last, last - chunk, chunk / 4, false, job.bookletBinding);
    } else {
      // The last subset first, then each full one down to the first.
      const int64_t count = (a + subset - 1) / subset;
      // With 20 entries and subsets of 16, entries 17 to 20 are written first and then 1 to 16.
      for (int64_t i = count - 1; i >= 0 && ok; --i) {
        const int64_t first = before + i * subset;
        const int64_t end = std::min(before + a, first + subset);
        ok = WriteBookletSheets(job, ops, entries, end, first, (end - first) / 4, true, job.bookletBinding);
      }
    }
  }
  job.Clear2(k2PageSinceFlush);
  return ok;
}

// Writes the manual-duplex opcode, the first side, a mark and the second side, in that order.
// Booklets take order records 3 and 4, other jobs records 1 and 2.
bool SplFinishManualDuplex(SplJob& job) {
  if (Booklet(job)) {
    uint32_t have = job.groupPages + job.blankPages;
    if (have % 4 && !SplPadPages(job, 4 - have % 4, kTargetAuto)) return false;
  }
  job.totalPages += job.groupPages + job.blankPages;
  // The group file must be read after the padding above, or the final blanks would not reach
  // either pass.
  std::vector<uint8_t> ops = ReadOps(job.group);
  const uint32_t per = Subsets(job) ? 2 : (job.groupSize ? job.groupSize : 1);
  // The division comes first and drops any remainder before the copies multiply it: 8 pages, 2 per
  // group and 3 copies give 12.
  const uint32_t turn = job.totalPages / per * job.copiesToRepeat;
  if (!AppendValueOp(job, kOpManualDuplex, turn, kTargetControl)) return false;
  const bool eachTurn = job.Has2(k2ManualDuplexEachTurn);
  bool ok = Booklet(job) ? WriteBookletSides(job, ops, 3) : WriteSideRecords(job, ops, 1);
  if (!eachTurn) SplAppendCollatedCopies(job);
  if (!AppendOp(job, kOpMark, kTargetControl)) return false;
  // The pass stands before `&& ok` so that the second side is still written after the first one
  // failed; the result is false if either did.
  ok = (Booklet(job) ? WriteBookletSides(job, ops, 4) : WriteSideRecords(job, ops, 2)) && ok;
  if (!eachTurn) SplAppendCollatedCopies(job);
  return ok;
}

// Turns the order of whole records around but keeps the entries within each: 1 2 | 3 4 becomes 3 4
// | 1 2. Entries without a closing 255 are not copied, so SplPadGroup has to run first.
bool SplWriteReverseOrder(SplJob& job) {
  std::vector<uint8_t> ops = ReadOps(job.group);
  auto records = Records(ops, 0, ops.size());
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    if (!AppendTo(job, job.control, ops.data() + it->offset, it->size)) return false;
  return true;
}

// Copies the published bytes unchanged, including any section opcodes and unclosed tail that the
// record-based steps leave out. An empty group file counts as success.
bool SplCopyGroupFile(SplJob& job) {
  std::vector<uint8_t> ops = ReadOps(job.group);
  return ops.empty() || AppendTo(job, job.control, ops.data(), ops.size());
}

bool SplAppendCollatedCopies(SplJob& job) {
  if (!job.Has(kCollatedCopies) || job.copiesToRepeat <= 1) return true;
  // The pages listed already make up one copy, so the value is the number of further ones: three
  // copies store 2.
  return AppendValueOp(job, kOpCollate, job.copiesToRepeat - 1, kTargetControl) &&
         AppendOp(job, kOpEndRecord, kTargetControl);
}

bool SplWriteSettingsEntry(SplJob& job) {
  std::string path;
  // The settings file is written before the entry that names it, since SplCheckControlFile rejects
  // an entry whose file cannot be opened.
  if (!WriteSettingsFile(job, job.sectionSettings, &path)) return false;
  return AppendNamed(job, kOpSettings, BaseName(path), kTargetControl);
}

bool SplPageEntry(SplJob& job) {
  const bool firstOfSection = job.groupPages == 0 && job.blankPages == 0;
  // The settings entry goes directly to the control file while the pages wait in the group file,
  // so it ends up ahead of them once they are reversed.
  if (firstOfSection && Reverse(job) && !SplWriteSettingsEntry(job)) return false;
  // Such a job starts with one group of blanks. They raise blankPages, so they count towards every
  // group boundary worked out below.
  if (firstOfSection && ManualDuplex(job) &&
      (jsr::View(job.sectionSettings).U32(jsr::kJobOptions2736) & 0x10)) {
    if (!SplPadPages(job, job.groupSize, kTargetGroup)) return false;
    if (!Booklet(job) && !AppendOp(job, kOpEndRecord, kTargetGroup)) return false;
  }
  if (!AppendNamed(job, kOpPage, BaseName(job.pageFileName), kTargetAuto)) return false;
  ++job.groupPages;
  job.pagesEnded.fetch_add(1, std::memory_order_acq_rel);
  const uint32_t have = job.groupPages + job.blankPages;
  const uint32_t size = job.groupSize ? job.groupSize : 1;
  if (Booklet(job)) {
    // A sheet takes four entries, so with a groupSize of 4 a subset is written out after each 16.
    // Reversed and manual-duplex jobs wait for SplDocumentEnd because they need the complete
    // group.
    if (Subsets(job) && !Reverse(job) && !ManualDuplex(job) && have % (4 * size) == 0)
      return SplFlushSheetGroup(job);
    return true;
  }
  if (have % size == 0) return SplEndGroup(job);
  return true;
}

bool SplDocumentEnd(SplJob& job) {
  // Plain booklets are left out here because SplFlushSheetGroup pads them to whole sheets itself.
  if (!Booklet(job) || ManualDuplex(job)) {
    if (!SplPadGroup(job)) return false;
  }
  // Exactly one reordering of the group file.
  if (ManualDuplex(job)) {
    SplFinishManualDuplex(job);
  } else if (Booklet(job)) {
    const uint32_t have = job.groupPages + job.blankPages;
    // A forward job whose total is an exact multiple of the subset had its last subset flushed by
    // SplPageEntry already. With a groupSize of 4, a total of 20 still leaves 4 entries to write,
    // and 32 leaves none. Reversed jobs have written nothing until now.
    if ((job.groupSize != 0 && (!Subsets(job) || have % (4 * job.groupSize) != 0)) || Reverse(job))
      SplFlushSheetGroup(job);
  } else if (Reverse(job)) {
    SplWriteReverseOrder(job);
  } else if (job.Has2(k2GroupCopy) && Language(job) != 1041) {
    SplCopyGroupFile(job);
  }
  // Manual duplex without k2ManualDuplexEachTurn has put the copies opcode after each side
  // already, so adding it here would repeat it.
  if (!(ManualDuplex(job) && !job.Has2(k2ManualDuplexEachTurn))) SplAppendCollatedCopies(job);
  return true;
}

// Checks that the opcodes parse and that the settings files and the first page file of each record
// can be opened or read. The manual-duplex and mark opcodes fail it wherever they stand, so the
// range passed in must not contain them.
bool SplCheckControlFile(SplJob& job, std::span<const uint8_t> ops) {
  size_t pos = 0;
  std::string err;
  bool skipToEnd = false;
  while (pos < ops.size()) {
    ControlOp op;
    if (!ReadControlOp(ops, pos, &op, &err)) return false;
    pos += op.size;
    // After the first page or blank of a record, the rest is parsed but its files are not looked
    // up until 255 closes the record.
    if (skipToEnd) {
      if (op.opcode == kOpEndRecord) skipToEnd = false;
      if (op.opcode == kOpManualDuplex || op.opcode == kOpMark) return false;
      continue;
    }
    switch (op.opcode) {
      case kOpPage:
        if (!op.name.empty()) {
          auto head = ReadWorkFileHead(job, op.name, ph::kSize);
          if (!head) return false;
          // Only the first named page checked supplies the job's stamp. If the stamp's image
          // cannot be copied, the flag is cleared and the job goes on without it.
          if (!job.Has(kFirstStampTaken)) {
            job.Set(kFirstStampTaken);
            job.firstPageStampFlag = le::get32(head->data(), ph::kStampFlag);
            std::memcpy(job.firstPageStamp.data(), head->data() + ph::kStampRecord, ph::kStampRecordSize);
            if (job.firstPageStampFlag && !CopyNetworkStampImage(job, job.firstPageStamp))
              job.firstPageStampFlag = 0;
          }
        }
        skipToEnd = true;
        break;
      case kOpBlankSettings:
        skipToEnd = true;
        break;
      case kOpSettings: {
        HANDLE h = SplOpenWorkFile(job, op.name);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        break;
      }
      case kOpSection:
      case kOpCollate:
      case kOpEndJob:
      case kOpEndRecord:
        break;
      default:  // 251, 253
        return false;
    }
  }
  return true;
}

// Deletes the files that the entries name, unless the job keeps them. An unreadable opcode ends
// the walk, and files listed after it stay on disk.
void SplDeleteListedFiles(SplJob& job, std::span<const uint8_t> ops) {
  if (job.KeepFiles()) return;
  size_t pos = 0;
  std::string err;
  while (pos < ops.size()) {
    ControlOp op;
    if (!ReadControlOp(ops, pos, &op, &err)) return;
    pos += op.size;
    if (op.opcode == kOpPage && !op.name.empty()) {
      // The settings name is stored inside the page file, so the head must be read before that
      // file is deleted.
      if (auto head = ReadWorkFileHead(job, op.name, ph::kSize)) {
        const char* p = reinterpret_cast<const char*>(head->data() + ph::kSettingsFile);
        DeleteWorkFile(job, std::string(p, strnlen(p, ph::kSettingsFileSize)));
      }
      DeleteWorkFile(job, op.name);
    } else if (op.opcode == kOpBlankSettings || op.opcode == kOpSettings) {
      DeleteWorkFile(job, op.name);
    }
  }
}

}  // namespace zv::spl
