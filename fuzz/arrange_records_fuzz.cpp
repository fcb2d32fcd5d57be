// A page file and a settings file from arbitrary bytes, walked the way the
// job arranger walks them: through the record transforms at the quarter and
// half turns and at 30 degrees with a scale and an offset from the input,
// and through the grey copy. The input: a control byte (the angle), a u8
// scale in eighths (1 to 32), i16 dx and dy, a u16 length of the settings
// records, those bytes and the page's records. No crash, no hang, no
// allocation beyond the input's size; a walk that reports its output as
// written gives an output that walks again without error, and the grey copy
// keeps the page's length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "arrange/engine/grey_copy.h"
#include "arrange/engine/page_transform.h"
#include "arrange/engine/record_walk.h"
#include "fuzz/fuzz_reader.h"

using namespace zv::arr;

namespace {

using fuzz_check::Require;

bool WalksClean(const std::vector<uint8_t>& bytes) {
  SpoolRecordFile f(bytes);
  return WalkRecords(f, [](uint8_t, bool, SpoolRecordFile& s, size_t length) {
    return s.Seek(static_cast<int64_t>(length), SpoolRecordFile::Origin::Current);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Reader in{data, size};
  static constexpr double kAngles[] = {0, 90, -90, 180, -180, 30};
  PageTransform t;
  t.angle = kAngles[in.get<uint8_t>() % 6];
  t.scale = (1 + in.get<uint8_t>() % 32) / 8.0;
  t.dx = in.get<int16_t>();
  t.dy = in.get<int16_t>();
  t.resolution = (in.n & 1) ? 300 : 600;
  const size_t settingsLength = in.get<uint16_t>();
  const size_t take = settingsLength < in.n ? settingsLength : in.n;
  std::vector<uint8_t> settings(in.p, in.p + take);
  std::vector<uint8_t> page(in.p + take, in.p + in.n);

  for (const std::vector<uint8_t>* file : {&settings, &page}) {
    // The bare walk: every step moves on, and ReadSpoolRecord agrees.
    SpoolRecordFile f(*file);
    uint64_t last = 0;
    uint8_t kind = 0;
    while (f.GetPosition() < f.GetLength()) {
      last = f.GetPosition();
      ReadSpoolRecord(f, &kind);
      Require(f.GetPosition() > last);
    }
    for (bool write : {true, false}) {
      t.write = write;
      SpoolRecordFile src(*file), dst;
      const bool ok = WalkRecords(src, [&](uint8_t k, bool, SpoolRecordFile& s, size_t length) {
        return TransformPageRecords(k, s, length, dst, t);
      });
      if (ok && write) Require(WalksClean(dst.Finished()));
      if (!write) Require(dst.GetLength() == 0);
    }
    SpoolRecordFile src(*file), grey;
    if (CopyPageFileGray(src, grey)) {
      Require(grey.Finished().size() == file->size());
      Require(WalksClean(grey.Finished()));
    }
  }
  return 0;
}
