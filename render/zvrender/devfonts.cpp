// The device-font table.
#include "render/zvrender/devfonts.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "render/zvrender/modeldata.h"

namespace zvrender {

namespace {
constexpr WORD kMetricsType = 517;
constexpr WORD kDescriptionType = 519;
// A record has the font id at offset 0, 31 two-byte characters of face name from offset 4 and the
// character set at offset 68, its last byte.
constexpr size_t kFontSklRecord = 69;
}  // namespace

// The output is cleared first, so parts the resource doesn't have stay zero. A zero offset means
// an absent block and isn't an error; an offset reaching past the end is.
bool ReadFontMetrics(const BYTE* res, DWORD size, FontMetrics* out) {
  *out = FontMetrics{};
  if (!res || size < 58) return false;
  const DWORD unit = Word(res, 4);
  // The directory follows the fixed 58 bytes, or a table of two-byte items when bit 0 is set. With
  // bytes 32 and 33 holding 0x20 and 0x22 there are 4 items, so it starts at 58 + 8 = 66.
  const DWORD dir = (res[26] & 1) ? 58 + 2 * ((res[33] - res[32] + 2) & 0xFF) : 58;
  if (size_t(dir) + 28 > size) return false;
  const DWORD metrics = Dword(res, dir + 4), driverInfo = Dword(res, dir + 24);
  if (metrics) {
    if (size_t(metrics) + 12 > size) return false;
    // The height is scaled to 600 units: h = 200 with a unit of 1200 gives 100.
    const SHORT h = SHORT(Word(res, metrics + 10));
    // A metrics unit of 0 gives no height rather than a division by it.
    out->height = unit ? DWORD(600 * LONG(h) / LONG(unit)) : 0;
  }
  if (driverInfo) {
    if (size_t(driverInfo) + 24 > size) return false;
    out->metricsWord = Word(res, driverInfo + 12);
    const DWORD list = Dword(res, driverInfo + 20);
    if (list && list != 0xFFFFFFFFu) {
      if (size_t(list) + 6 > size) return false;
      SHORT n = SHORT(Word(res, list + 4));
      // The count is limited twice, to the 100 bytes of the array and then to what is left of the
      // resource. With size 500 and list 450, a count of 60 becomes 44.
      size_t count = n < 0 ? 0 : std::min<size_t>(size_t(n), 100);
      count = std::min<size_t>(count, size - (list + 6));
      out->byteCount = WORD(count);
      std::memcpy(out->bytes, res + list + 6, count);
    }
  }
  return true;
}

// Walks the whole array and not just count entries, because a failed build may have stored handles
// before the count was final. Clearing each handle makes a repeated call harmless.
void FreeDeviceFonts(RenderPDEV* pdev) {
  DeviceFontTable& t = pdev->fonts;
  for (auto& e : t.entries)
    if (e.widthTable) {
      GlobalFree(e.widthTable);
      e.widthTable = nullptr;
    }
  t.count = t.countCopy = 0;
}

int BuildDeviceFontTable(RenderPDEV* pdev, const BYTE* skl, DWORD size) {
  DeviceFontTable& t = pdev->fonts;
  FreeDeviceFonts(pdev);
  if (!skl || size < 2) return 0;
  // The table's own count is capped by the records that really fit: 200 bytes hold at most 2.
  const size_t records = std::min<size_t>(Word(skl, 0), (size - 2) / kFontSklRecord);
  const bool codePageChanged = GetACP() != pdev->codePage;
  DWORD n = 0;
  // Fills slot n and advances it, so callers must check n against kMaxDeviceFonts first. A missing
  // description resource is tolerated and leaves a size of 0.
  auto add = [&](WORD fontId, const BYTE* rec, const FontMetrics& m, bool vertical) {
    DeviceFontEntry& e = t.entries[n];
    e = DeviceFontEntry{};
    e.index = n + 1;
    e.fontId = fontId;
    e.metricsWord = m.metricsWord;
    e.vertical = vertical ? 1 : 0;
    e.height = m.height;
    e.resourceId = WORD(vertical ? fontId + 2000 : fontId);
    DWORD widthSize = 0;
    e.widthTable = CopyResourceData(pdev->resourceModule, e.resourceId, kDescriptionType, &widthSize);
    e.widthTableSize = e.widthTable ? widthSize : 0;
    e.byteCount = m.byteCount;
    std::memcpy(e.bytes, m.bytes, sizeof e.bytes);
    for (int i = 0; i < 31; ++i) e.faceName[i] = WCHAR(Word(rec, 4 + 2 * i));
    ++n;
  };
  for (size_t r = 0; r < records && n < kMaxDeviceFonts; ++r) {
    const BYTE* rec = skl + 2 + r * kFontSklRecord;
    const WORD fontId = Word(rec, 0);
    const BYTE charSet = rec[68];
    if (fontId == 0) continue;
    if (codePageChanged && pdev->charSet != 0 && charSet == pdev->charSet) continue;
    DWORD metricsSize = 0;
    HGLOBAL metrics = CopyResourceData(pdev->resourceModule, fontId, kMetricsType, &metricsSize);
    FontMetrics m;
    const bool ok = metrics && ReadFontMetrics(static_cast<const BYTE*>(metrics), metricsSize, &m);
    // The metrics were copied into m, so the resource can be released before the result is tested.
    if (metrics) GlobalFree(metrics);
    // One face without usable metrics discards the whole table, including entries already added.
    if (!ok) {
      t.count = n;
      FreeDeviceFonts(pdev);
      return 0;
    }
    add(fontId, rec, m, false);
    // The vertical twin takes a slot of its own, hence the second limit check. It shares the
    // metrics but loads its own description, for example 2101 for font 101.
    if (charSet != 0 && charSet == pdev->charSet && n < kMaxDeviceFonts) add(fontId, rec, m, true);
  }
  t.count = t.countCopy = n;
  t.zero = 0;
  return int(n);
}

int SetupDeviceFonts(RenderPDEV* pdev, const BYTE* block) {
  char model[33] = {};
  // The name field may fill all 32 bytes; the zeroed 33rd byte ends the string.
  std::memcpy(model, block + 6, 32);
  DWORD size = 0;
  HGLOBAL skl = GetFontSkeletonTable(model, pdev->iniPath, &size);
  if (!skl) return 0;
  int n = BuildDeviceFontTable(pdev, static_cast<const BYTE*>(skl), size);
  GlobalFree(skl);
  return n;
}

}  // namespace zvrender
