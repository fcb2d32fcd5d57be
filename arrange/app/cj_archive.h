// The combined-job archive's own lists: the record of one node in
// "treeElement.tmp" (3,184 bytes, little-endian, every byte not named zero),
// the rule for the names an archive may carry, and the lines of
// "cabFileList.tmp", the one list of what goes into a cabinet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::arr {

class CJobData;
class CPageData;

inline constexpr char16_t kCabFileList[] = u"cabFileList.tmp";
inline constexpr char16_t kAttestationFile[] = u"attestation.tmp";
inline constexpr char16_t kTreeElementFile[] = u"treeElement.tmp";

constexpr size_t kTreeElementHeadSize = 4;
constexpr size_t kTreeElementRecordSize = 3184;
// Text fields: 260 UTF-16 units with the terminator.
constexpr size_t kRecordTextUnits = 260;
constexpr size_t kRecordTextMax = kRecordTextUnits - 1;

// Field offsets of a record.
namespace tree_record {
constexpr size_t kKind = 0, kInJob = 4, kDocumentName = 6, kPageCount = 528, kPageNumber = 532, kOptionByte = 536,
                 kPagesPerSheet = 540, kResolution = 544, kLayoutOrder = 548, kColorMode = 552, kPaperSize = 556,
                 kOrientation = 560, kDuplex = 564, kRotation = 568, kRotationFlag = 572, kModified = 573,
                 kPageFlags = 576, kNodeFlags = 580, kJobFirst = 584, kJobSecond = 1104, kPageFirst = 1624,
                 kPageSecond = 2144;
}  // namespace tree_record

constexpr int32_t kRecordPage = 0, kRecordJob = 1;

struct TreeElementRecord {
  int32_t kind = kRecordPage;
  uint8_t inJob = 0;  // a page of the job record before it
  std::u16string documentName;
  int32_t pageCount = 0, pageNumber = 0;
  uint8_t optionByte = 0;
  int32_t pagesPerSheet = 0, resolution = 0, layoutOrder = 0, colorMode = 0;
  uint32_t paperSize = 0;
  int32_t orientation = 0, duplex = 0;
  uint32_t rotation = 0;
  uint8_t rotationFlag = 0, modified = 0;
  uint32_t pageFlags = 0, nodeFlags = 0;
  // The node's first and second file names (a job's go to the job fields,
  // a page's to the page fields).
  std::u16string first, second;
};

// A job node's record (its pages follow as records of their own).
TreeElementRecord JobRecord(const CJobData& job);
// A page's record; inJob for a page of a job.
TreeElementRecord PageRecord(const CPageData& page, bool inJob);

// The record's bytes; texts longer than 259 units are cut.
void EncodeTreeElementRecord(const TreeElementRecord& record, uint8_t* out);
// The record of 3,184 bytes. A text runs to its first zero unit; a field
// without one gives all 260 units (which no name check passes). The file
// names are read from the fields of the record's kind.
TreeElementRecord DecodeTreeElementRecord(const uint8_t* in);

// Whether a name read from an archive may name a file in CMB_FOLDER: not
// empty, at most 259 units, not "." or "..", no "\", "/" or ":", no control
// character, and not the name of one of the archive's own lists.
bool IsBareArchiveName(std::u16string_view name);

// The lines a node gives "cabFileList.tmp", in order, for its non-empty
// names: ".\CMB_FOLDER\<name>".
void AppendListLines(const TreeElementRecord& record, std::vector<std::u16string>* lines);
// The name a list line packs under: the part after its last backslash.
std::u16string_view ListLineName(std::u16string_view line);

}  // namespace zv::arr
