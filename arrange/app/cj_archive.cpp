/*
 * Turns job and page nodes into fixed-size byte records and back, and judges the file names an
 * archive may carry. A node's settings and its two file names are gathered in a TreeElementRecord,
 * which is then written field by field at the tree_record offsets. Decoding reads the same offsets
 * with the same widths, so the two sides must change together. The record's kind picks the pair of
 * name fields in both directions, and the same record gives the node's list lines.
 */
#include "arrange/app/cj_archive.h"

#include <cstring>

#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/work_files.h"

namespace zv::arr {

namespace {

namespace f = tree_record;

// Low byte first whatever the machine's own order. A negative value is widened with its sign
// before the shifts, so -2 as int32_t becomes FE FF FF FF.
template <typename T>
void Put(uint8_t* out, size_t at, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out[at + i] = uint8_t(uint64_t(value) >> (8 * i));
}

// The bytes are gathered unsigned and narrowed to T at the end, so FE FF FF FF read as int32_t
// gives -2 again.
template <typename T>
T Get(const uint8_t* in, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(in[at + i]) << (8 * i);
  return static_cast<T>(v);
}

// Writes no terminator itself: it needs a field that is already zero. A text of 300 units keeps
// its first 259, and the field's last unit stays zero.
void PutText(uint8_t* out, size_t at, const std::u16string& text) {
  const size_t n = std::min(text.size(), kRecordTextMax);
  for (size_t i = 0; i < n; ++i) Put<uint16_t>(out, at + 2 * i, uint16_t(text[i]));
}

std::u16string GetText(const uint8_t* in, size_t at) {
  std::u16string text;
  for (size_t i = 0; i < kRecordTextUnits; ++i) {
    const auto c = Get<uint16_t>(in, at + 2 * i);
    if (!c) break;
    text += char16_t(c);
  }
  return text;
}

// The settings a record carries, common to jobs and pages.
template <typename S>
void TakeSettings(const S& s, TreeElementRecord* r) {
  r->documentName = s.documentName;
  r->optionByte = s.optionByte;
  r->pagesPerSheet = s.pagesPerSheet;
  r->resolution = s.resolution;
  r->layoutOrder = s.layoutOrder;
  r->colorMode = s.colorMode;
  r->paperSize = s.paperSize;
  r->orientation = s.orientation;
  r->duplex = s.duplex;
}

}  // namespace

// Page number, rotation, modified mark and flags keep their zero defaults; only a page's record
// fills them.
TreeElementRecord JobRecord(const CJobData& job) {
  JobSettings s;
  job.GetSettings(&s);
  TreeElementRecord r;
  r.kind = kRecordJob;
  TakeSettings(s, &r);
  r.pageCount = s.pageCount;
  r.first = job.FileNames().first;
  r.second = job.FileNames().second;
  return r;
}

TreeElementRecord PageRecord(const CPageData& page, bool inJob) {
  const JobSettings s = page.GetSettings();
  TreeElementRecord r;
  r.kind = kRecordPage;
  r.inJob = inJob ? 1 : 0;
  TakeSettings(s, &r);
  r.pageNumber = s.pageNumber;
  r.rotation = s.rotation;
  r.rotationFlag = s.rotationFlag;
  r.modified = s.modified;
  r.pageFlags = s.pageFlags;
  r.nodeFlags = s.nodeFlags;
  r.first = page.FileNames().first;
  r.second = page.FileNames().second;
  return r;
}

void EncodeTreeElementRecord(const TreeElementRecord& r, uint8_t* out) {
  // Needed for more than tidiness: the text terminators, the gaps between fields, the name pair of
  // the other kind and the tail from byte 2,664 on get their zeros only here.
  std::memset(out, 0, kTreeElementRecordSize);
  Put<int32_t>(out, f::kKind, r.kind);
  out[f::kInJob] = r.inJob;
  PutText(out, f::kDocumentName, r.documentName);
  Put<int32_t>(out, f::kPageCount, r.pageCount);
  Put<int32_t>(out, f::kPageNumber, r.pageNumber);
  out[f::kOptionByte] = r.optionByte;
  Put<int32_t>(out, f::kPagesPerSheet, r.pagesPerSheet);
  Put<int32_t>(out, f::kResolution, r.resolution);
  Put<int32_t>(out, f::kLayoutOrder, r.layoutOrder);
  Put<int32_t>(out, f::kColorMode, r.colorMode);
  Put<uint32_t>(out, f::kPaperSize, r.paperSize);
  Put<int32_t>(out, f::kOrientation, r.orientation);
  Put<int32_t>(out, f::kDuplex, r.duplex);
  Put<uint32_t>(out, f::kRotation, r.rotation);
  out[f::kRotationFlag] = r.rotationFlag;
  out[f::kModified] = r.modified;
  Put<uint32_t>(out, f::kPageFlags, r.pageFlags);
  Put<uint32_t>(out, f::kNodeFlags, r.nodeFlags);
  const bool job = r.kind == kRecordJob;
  PutText(out, job ? f::kJobFirst : f::kPageFirst, r.first);
  PutText(out, job ? f::kJobSecond : f::kPageSecond, r.second);
}

TreeElementRecord DecodeTreeElementRecord(const uint8_t* in) {
  TreeElementRecord r;
  r.kind = Get<int32_t>(in, f::kKind);
  r.inJob = in[f::kInJob];
  r.documentName = GetText(in, f::kDocumentName);
  // A document name without a terminator comes back as 260 units and is cut here. The file names
  // below stay uncut, so that such a name is still too long for IsBareArchiveName.
  if (r.documentName.size() > kRecordTextMax) r.documentName.resize(kRecordTextMax);
  r.pageCount = Get<int32_t>(in, f::kPageCount);
  r.pageNumber = Get<int32_t>(in, f::kPageNumber);
  r.optionByte = in[f::kOptionByte];
  r.pagesPerSheet = Get<int32_t>(in, f::kPagesPerSheet);
  r.resolution = Get<int32_t>(in, f::kResolution);
  r.layoutOrder = Get<int32_t>(in, f::kLayoutOrder);
  r.colorMode = Get<int32_t>(in, f::kColorMode);
  r.paperSize = Get<uint32_t>(in, f::kPaperSize);
  r.orientation = Get<int32_t>(in, f::kOrientation);
  r.duplex = Get<int32_t>(in, f::kDuplex);
  r.rotation = Get<uint32_t>(in, f::kRotation);
  r.rotationFlag = in[f::kRotationFlag];
  r.modified = in[f::kModified];
  r.pageFlags = Get<uint32_t>(in, f::kPageFlags);
  r.nodeFlags = Get<uint32_t>(in, f::kNodeFlags);
  const bool job = r.kind == kRecordJob;
  r.first = GetText(in, job ? f::kJobFirst : f::kPageFirst);
  r.second = GetText(in, job ? f::kJobSecond : f::kPageSecond);
  return r;
}

bool IsBareArchiveName(std::u16string_view name) {
  if (name.empty() || name.size() > kRecordTextMax || name == u"." || name == u"..") return false;
  for (const char16_t c : name)
    if (c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':') return false;
  return name != kCabFileList && name != kAttestationFile && name != kTreeElementFile;
}

// A job lists its second name before its first, a page its first before its second. Lines are
// added at the end, so those of earlier nodes stay.
void AppendListLines(const TreeElementRecord& record, std::vector<std::u16string>* lines) {
  const bool job = record.kind == kRecordJob;
  for (const std::u16string* name : {job ? &record.second : &record.first, job ? &record.first : &record.second})
    if (!name->empty()) lines->push_back(u".\\" + std::u16string(kCmbFolderName) + u"\\" + *name);
}

// The result points into the caller's text and must not outlive it. A line without a backslash is
// returned whole, one that ends in a backslash gives an empty name.
std::u16string_view ListLineName(std::u16string_view line) {
  const size_t slash = line.rfind(u'\\');
  return slash == std::u16string_view::npos ? line : line.substr(slash + 1);
}

}  // namespace zv::arr
