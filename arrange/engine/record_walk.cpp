/*
 * Steps through a stream of records whose lengths come from the stream library. NextRecord does
 * the measuring and moves the position; ReadSpoolRecord reduces its step to a bool, and
 * WalkRecords rewinds after it so that a processor sees each record from its first byte.
 */
#include "arrange/engine/record_walk.h"

#include "render/spoolstream/record_length.h"

namespace zv::arr {

namespace ss = zv::spoolstream;

RecordStep NextRecord(SpoolRecordFile& file, uint8_t* kind, size_t* length) {
  const uint64_t at = file.GetPosition();
  *kind = 0;
  *length = 0;
  if (at >= file.bytes().size()) return RecordStep::End;
  *kind = file.bytes()[at];
  size_t len = 0;
  switch (ss::RecordLength(file.bytes(), static_cast<size_t>(at), &len)) {
    case ss::LengthStatus::Ok:
      *length = len;
      file.Seek(static_cast<int64_t>(len), SpoolRecordFile::Origin::Current);
      return RecordStep::Record;
    // An unknown byte has no length to skip by, so the walk tries again at the very next byte.
    case ss::LengthStatus::Unknown:
      *length = 1;
      file.Seek(1, SpoolRecordFile::Origin::Current);
      return RecordStep::Unknown;
    case ss::LengthStatus::Truncated:
      *length = static_cast<size_t>(file.bytes().size() - at);
      file.Seek(static_cast<int64_t>(file.bytes().size()), SpoolRecordFile::Origin::Begin);
      return RecordStep::Truncated;
    case ss::LengthStatus::End:
      break;
  }
  return RecordStep::End;
}

bool ReadSpoolRecord(SpoolRecordFile& file, uint8_t* kind) {
  size_t length = 0;
  const RecordStep step = NextRecord(file, kind, &length);
  return step == RecordStep::Record || step == RecordStep::Truncated;
}

bool ReadRecordText(SpoolRecordFile& file, std::string* text) {
  const uint64_t at = file.GetPosition();
  size_t length = 0;
  if (at > file.bytes().size() || !ss::TextDataLength(file.bytes(), static_cast<size_t>(at), &length)) {
    file.Seek(static_cast<int64_t>(file.bytes().size()), SpoolRecordFile::Origin::Begin);
    return false;
  }
  auto bytes = file.Take(length);
  text->append(bytes.begin(), bytes.end());
  return true;
}

bool CopyFileHead(SpoolRecordFile& src, SpoolRecordFile& dst, size_t head) {
  auto bytes = src.Take(head);
  // Take returns an empty span when too few bytes are left, so a short file writes nothing to dst;
  // a head of 0 succeeds.
  if (bytes.size() != head) return false;
  dst.Write(bytes);
  return true;
}

bool WalkRecords(SpoolRecordFile& src, const RecordProcessor& process) {
  for (;;) {
    const uint64_t p0 = src.GetPosition();
    uint8_t kind = 0;
    size_t length = 0;
    const RecordStep step = NextRecord(src, &kind, &length);
    if (step == RecordStep::End) return true;
    if (step == RecordStep::Truncated) return false;
    // NextRecord has already moved past the record. For one of 12 bytes at 100, the processor
    // starts at 100 and must finish at 112.
    src.Seek(static_cast<int64_t>(p0), SpoolRecordFile::Origin::Begin);
    if (!process(kind, step == RecordStep::Record, src, length)) return false;
    // Without this check, a processor that read too little or too much would make the next step
    // take the middle of a record for its start.
    if (src.GetPosition() != p0 + length) return false;
  }
}

}  // namespace zv::arr
