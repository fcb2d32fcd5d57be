/*
 * Works out a page's rotate flag, width and height from the job record, the PAPERORI records and
 * the paper-size table. JobPaper picks the paper code that both the long-paper test and the
 * printable area go by. SubstitutePaper may replace the whole PageSize, and ApplyPrintableArea
 * needs to be told whether it did, so substitution has to come first. LongPaperMinimum only
 * computes a limit, which ApplyLongPaperMinimum then applies to one side of the page. No state is
 * kept between calls.
 */
#include "output/player/page_size.h"

#include <algorithm>
#include <cstring>

#include "common/cfgx.h"
#include "common/paper_tables.h"
#include "platform/base/endian.h"

namespace zvout {

// Paper, Rotate and Flags do no bounds check, so k must stay below this count. A 20-byte image
// that claims 5 records gives min(5, (20 - 4) / 8) = 2.
uint16_t PaperOri::Count() const {
  if (image.size() < 4) return 0;
  size_t fit = (image.size() - 4) / 8;
  return static_cast<uint16_t>(std::min<size_t>(zv::le::get16(image.data()), fit));
}
uint16_t PaperOri::Substitute() const { return image.size() >= 4 ? zv::le::get16(image.data(), 2) : 0; }
uint16_t PaperOri::Paper(uint16_t k) const { return zv::le::get16(image.data(), 4 + 8 * size_t(k)); }
uint16_t PaperOri::Rotate(uint16_t k) const { return zv::le::get16(image.data(), 6 + 8 * size_t(k)); }
uint16_t PaperOri::Flags(uint16_t k) const { return zv::le::get16(image.data(), 8 + 8 * size_t(k)); }

uint16_t JobPaper(const jsr::View& rec) {
  return (rec.U16(jsr::kLayoutFlags) & 1) ? rec.U16(jsr::kOutputPaper) : rec.U16(jsr::kPaperCode);
}

bool IsLongPaper(const jsr::View& rec, const PaperOri& ori) {
  uint16_t p = JobPaper(rec);
  uint16_t n = ori.Count();
  for (uint16_t k = 0; k + 1 < n; ++k)
    if (ori.Paper(k) == p && (ori.Flags(k) & 0x4)) return true;
  if ((rec.U32(jsr::kDeviceFlags5390) & (1u << 12)) && p == 533) return true;
  if ((rec.U32(jsr::kDeviceFlags5394) & (1u << 10)) && (p == 27 || p == 31 || p == 37 || p == 529)) return true;
  return false;
}

bool LongPaperMinimum(const jsr::View& rec, uint16_t v, int32_t* minimum) {
  uint16_t divisor = rec.U16(jsr::kUnitDivisor);
  if (divisor == 0) return false;
  int32_t m = int32_t(rec.U16(jsr::kMargin5340)) + int32_t(rec.U16(jsr::kMargin5344));
  // The division comes first and drops the remainder: margins totalling 100 give 16 * 5 = 80, not
  // 83.
  if (rec.U32(jsr::kJobOptions2760) & (1u << 11)) m = (m / 6) * 5;
  // With v 3000, m 100, resolution 600 and divisor 254 the minimum is 2900 * 600 / 254 = 6850,
  // rounded toward zero.
  int64_t product = (int64_t(v) - m) * int64_t(rec.U16(jsr::kResolutionY));
  *minimum = static_cast<int32_t>(static_cast<int32_t>(product) / int32_t(divisor));
  return true;
}

// The page is never made smaller. A rotated page has its sides swapped, so its length is the
// width.
void ApplyLongPaperMinimum(PageSize* page, int32_t minimum) {
  if (page->rotate == 0)
    page->height = std::max(page->height, minimum);
  else
    page->width = std::max(page->width, minimum);
}

namespace {

bool NameIsMinusOne(ULONG_PTR field) {
  // The field carries a string pointer as an integer, and zero counts as no name.
  if (!field) return false;
  const char* t = reinterpret_cast<const char*>(field);
  return strnlen(t, 10) == 2 && std::memcmp(t, "-1", 2) == 0;
}

void Replace(const jsr::View& rec, const PaperOri& ori, const uint8_t* table, size_t size, PageSize* page) {
  uint16_t n = ori.Substitute();
  // A substitute without a PAPERORI record of its own keeps the paper
  // record's width and height (rotate word 0).
  uint16_t rotate = 0;
  for (uint16_t k = 0; k < ori.Count(); ++k)
    if (ori.Paper(k) == n) {
      rotate = ori.Rotate(k);
      break;
    }
  // The result packs the width above the height: 0x13601B68 is 4960 by 7016, and a nonzero rotate
  // word turns that into 7016 by 4960.
  DWORD wh = static_cast<DWORD>(FindPaperSizeRecord(table, size, n, 2, rec.U16(jsr::kResolutionX)));
  int32_t w = int32_t(wh >> 16), h = int32_t(wh & 0xFFFF);
  page->rotate = rotate;
  if (rotate) {
    page->width = h;
    page->height = w;
  } else {
    page->width = w;
    page->height = h;
  }
}

}  // namespace

bool SubstitutePaper(const jsr::View& rec, const PaperOri& ori, const uint8_t* table, size_t size, bool fPlayer,
                     PageSize* page) {
  if (rec.U16(jsr::kLayoutFlags) & 1) return false;
  uint16_t p = rec.U16(jsr::kPaperCode);
  if (fPlayer) {
    if (p >= 1000 || p == 256) return false;
    ULONG_PTR name = FindPaperSizeRecord(table, size, p, 4, 0);
    if (NameIsMinusOne(name)) return false;
    // A record without flag bit 0 is passed over here, so a later record for the same paper can
    // still trigger the substitution.
    for (uint16_t k = 0; k < ori.Count(); ++k)
      if (ori.Paper(k) == p && (ori.Flags(k) & 1)) {
        Replace(rec, ori, table, size, page);
        return true;
      }
    return false;
  }
  if (IsNonStandardPaper(table, size, p)) return false;
  for (uint16_t k = 0; k < ori.Count(); ++k)
    if (ori.Paper(k) == p) {
      if (!(ori.Flags(k) & 1)) return false;
      Replace(rec, ori, table, size, page);
      return true;
    }
  return false;
}

bool ApplyPrintableArea(const jsr::View& rec, const uint8_t* table, size_t size, bool substituted,
                        PageSize* page) {
  if (!(rec.U32(jsr::kDeviceFlags5386) & (1u << 17)) || substituted) return false;
  if (IsNonStandardPaper(table, size, rec.U16(jsr::kPaperCode)) ||
      IsNonStandardPaper(table, size, rec.U16(jsr::kOutputPaper)))
    return false;
  uint16_t q = JobPaper(rec);
  uint32_t rx = rec.U16(jsr::kResolutionX), ry = rec.U16(jsr::kResolutionY);
  uint32_t x = static_cast<uint32_t>(FindPaperSizeRecord(table, size, q, 7, 0));
  uint32_t y = static_cast<uint32_t>(FindPaperSizeRecord(table, size, q, 8, 0));
  // Adding 7199 rounds up: 59545 at resolution 600 is 4962.08 and becomes 4963.
  int32_t W = static_cast<int32_t>((x * rx + 7199) / 7200);
  int32_t H = static_cast<int32_t>((y * ry + 7199) / 7200);
  // Margins scale by resolution / 600 and round down, so 101 at 300 becomes 50.
  int32_t m0 = int32_t(rec.U16(jsr::kMargin5338) * rx / 600);
  int32_t m1 = int32_t(rec.U16(jsr::kMargin5340) * ry / 600);
  int32_t m2 = int32_t(rec.U16(jsr::kMargin5342) * rx / 600);
  int32_t m3 = int32_t(rec.U16(jsr::kMargin5344) * ry / 600);
  if (page->rotate == 0) {
    page->width = W - m3 - m1;
    page->height = H - m2 - m0;
  } else {
    page->width = H - m2 - m0;
    page->height = W - m3 - m1;
  }
  return true;
}

}  // namespace zvout
